/*
 * Keeps a count of pending openings and a per-port error list under one mutex. Expect sizes the
 * list; Begin and Finish raise and lower the count. Await blocks on the condition variable until
 * the count reaches zero or Stop is asked.
 */
#include "ports/PortOpening.h"

namespace plughost {

void TPortOpening::Expect(size_t count) {
  std::lock_guard<std::mutex> guard(lock_);
  errors_.resize(count);
}

void TPortOpening::Begin() {
  std::lock_guard<std::mutex> guard(lock_);
  ++pending_;
}

void TPortOpening::Finish(size_t index, const std::string& error) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    errors_[index] = error;
    --pending_;
  }
  // The notify comes after the lock is released, so the woken waiter does not block on it again.
  done_.notify_all();
}

void TPortOpening::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopAsked_ = true;
  }
  done_.notify_all();
}

std::optional<std::vector<std::string>> TPortOpening::Await(std::optional<std::chrono::steady_clock::time_point> end) {
  std::unique_lock<std::mutex> lock(lock_);
  const auto settled = [this] { return pending_ == 0 || stopAsked_; };
  if (end)
    done_.wait_until(lock, *end, settled);
  else
    done_.wait(lock, settled);
  if (pending_ != 0 || stopAsked_) return std::nullopt;
  return errors_;
}

}  // namespace plughost

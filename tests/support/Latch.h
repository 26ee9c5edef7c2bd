#pragma once
// A one-use count-down latch on a mutex and a condition variable, for tests
// that start threads together. std::latch waits through the library's atomic
// wait, which with MinGW's libstdc++ 12 can miss a wake-up: the threads then
// wait forever.
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace zymtest {

class Latch {
 public:
  explicit Latch(std::ptrdiff_t count) : count_(count) {}
  Latch(const Latch&) = delete;
  Latch& operator=(const Latch&) = delete;

  void count_down() {
    std::lock_guard<std::mutex> lock(m_);
    if (count_ > 0 && --count_ == 0) cv_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return count_ == 0; });
  }
  void arrive_and_wait() {
    count_down();
    wait();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::ptrdiff_t count_;
};

}  // namespace zymtest

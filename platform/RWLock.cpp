#include "platform/RWLock.h"

namespace zym {

int RWLock::SharedHoldsOf(std::thread::id thread) const {
  auto it = readsOf_.find(thread);
  return it == readsOf_.end() ? 0 : it->second;
}

void RWLock::TakeWrite(std::thread::id me) {
  writer_ = me;
  writeDepth_ = 1;
}

void RWLock::LockRead() {
  std::unique_lock<std::mutex> g(m_);
  const auto me = std::this_thread::get_id();
  if (writer_ == me) {
    ++readsOf_[me];
    return;
  }
  ++waiting_;
  cv_.wait(g, [&] { return writeDepth_ == 0; });
  --waiting_;
  ++readsOf_[me];
  ++readers_;
}

bool RWLock::TryLockRead() {
  std::lock_guard<std::mutex> g(m_);
  const auto me = std::this_thread::get_id();
  if (writer_ != me && writeDepth_ != 0) return false;
  ++readsOf_[me];
  if (writer_ != me) ++readers_;
  return true;
}

void RWLock::UnlockRead() {
  std::lock_guard<std::mutex> g(m_);
  const auto me = std::this_thread::get_id();
  auto it = readsOf_.find(me);
  if (it == readsOf_.end()) return;  // not held: a caller error, ignored
  if (--it->second == 0) readsOf_.erase(it);
  if (writer_ != me && --readers_ == 0) cv_.notify_all();
}

void RWLock::LockWrite() {
  std::unique_lock<std::mutex> g(m_);
  const auto me = std::this_thread::get_id();
  if (writer_ == me) {
    ++writeDepth_;
    return;
  }
  // A promoting reader sets its own shared holds aside while it waits, so
  // that two readers promoting at once do not wait for each other forever.
  const int mine = SharedHoldsOf(me);
  readers_ -= mine;
  if (mine > 0 && readers_ == 0) cv_.notify_all();
  ++waiting_;
  cv_.wait(g, [&] { return writeDepth_ == 0 && readers_ == 0; });
  --waiting_;
  TakeWrite(me);
}

bool RWLock::TryLockWrite() {
  std::lock_guard<std::mutex> g(m_);
  const auto me = std::this_thread::get_id();
  if (writer_ == me) {
    ++writeDepth_;
    return true;
  }
  const int mine = SharedHoldsOf(me);
  if (writeDepth_ != 0 || readers_ != mine) return false;
  readers_ -= mine;
  TakeWrite(me);
  return true;
}

void RWLock::UnlockWrite() {
  std::lock_guard<std::mutex> g(m_);
  const auto me = std::this_thread::get_id();
  if (writer_ != me || writeDepth_ == 0) return;  // not held: a caller error, ignored
  if (--writeDepth_ > 0) return;
  writer_ = std::thread::id{};
  readers_ += SharedHoldsOf(me);  // still a reader after a promotion
  cv_.notify_all();
}

int RWLock::Waiting() const {
  std::lock_guard<std::mutex> g(m_);
  return waiting_;
}

}  // namespace zym

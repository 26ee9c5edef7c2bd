#include "platform/RWLock.h"

namespace zym {

void RWLock::LockRead() {
  std::unique_lock<std::mutex> g(m_);
  const auto me = std::this_thread::get_id();
  if (writer_ == me) {
    ++readsOf_[me];
    return;
  }
  cv_.wait(g, [&] { return writeDepth_ == 0; });
  ++readsOf_[me];
  ++readers_;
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
  // A promoting reader sets its own shared holds aside while it waits.
  auto it = readsOf_.find(me);
  const int mine = it == readsOf_.end() ? 0 : it->second;
  readers_ -= mine;
  if (mine > 0 && readers_ == 0) cv_.notify_all();
  cv_.wait(g, [&] { return writeDepth_ == 0 && readers_ == 0; });
  writer_ = me;
  writeDepth_ = 1;
}

void RWLock::UnlockWrite() {
  std::lock_guard<std::mutex> g(m_);
  const auto me = std::this_thread::get_id();
  if (writer_ != me || writeDepth_ == 0) return;  // not held: a caller error, ignored
  if (--writeDepth_ > 0) return;
  writer_ = std::thread::id{};
  auto it = readsOf_.find(me);
  if (it != readsOf_.end()) readers_ += it->second;  // still a reader after a promotion
  cv_.notify_all();
}

}  // namespace zym

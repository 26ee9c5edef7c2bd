#pragma once
// Multi-reader, exclusive-writer lock with the properties the containers
// rely on:
//  - any number of threads may hold the shared lock at once;
//  - the exclusive lock is re-entrant and is released by the thread that took it;
//  - its holder may also take and release the shared lock;
//  - a thread holding the shared lock may take the exclusive lock (promotion);
//    its shared holds are set aside while it waits, so another writer may run
//    in between and what was read before must be read again.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace zym {

class RWLock {
 public:
  void LockRead();
  void UnlockRead();
  void LockWrite();
  void UnlockWrite();

  // Take the lock only when that needs no waiting; false otherwise.
  bool TryLockRead();
  bool TryLockWrite();

  // Threads blocked in LockRead or LockWrite at this moment.
  int Waiting() const;

  RWLock() = default;
  RWLock(const RWLock&) = delete;
  RWLock& operator=(const RWLock&) = delete;

 private:
  int SharedHoldsOf(std::thread::id thread) const;
  void TakeWrite(std::thread::id me);

  mutable std::mutex m_;
  std::condition_variable cv_;
  std::thread::id writer_{};
  int writeDepth_ = 0;
  int readers_ = 0;  // shared holds of threads other than the writer
  int waiting_ = 0;
  std::unordered_map<std::thread::id, int> readsOf_;
};

// Scoped holds that release on every path.
class ReadGuard {
 public:
  explicit ReadGuard(RWLock& l) : l_(l) { l_.LockRead(); }
  ~ReadGuard() { l_.UnlockRead(); }
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;
 private:
  RWLock& l_;
};

class WriteGuard {
 public:
  explicit WriteGuard(RWLock& l) : l_(l) { l_.LockWrite(); }
  ~WriteGuard() { l_.UnlockWrite(); }
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;
 private:
  RWLock& l_;
};

}  // namespace zym

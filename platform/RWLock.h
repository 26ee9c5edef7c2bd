#pragma once
// Multi-reader, exclusive-writer lock with the properties the containers
// rely on:
//  - any number of threads may hold the shared lock at once;
//  - the exclusive lock is re-entrant and is released by the thread that took it;
//  - its holder may also take and release the shared lock;
//  - a thread holding the shared lock may take the exclusive lock (promotion);
//    its shared holds are set aside while it waits, so another writer may run
//    in between and what was read before must be read again;
//  - while a writer waits, threads that hold no shared lock yet are held back,
//    so overlapping readers cannot keep a writer out for ever; threads that
//    already read (and the writer itself) still get in, so re-entry and
//    promotion cannot deadlock.
//
// Each thread keeps its own hold counts (thread-local, no allocation for the
// first few locks a thread holds at once), and the shared state is one atomic
// word, so an uncontended shared hold is one atomic update in and one out; the
// mutex and condition variable are used only for waiting.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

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
  // state_: shared holds of threads other than the writer (low 32 bits), the
  // "written" bit, and the number of writers waiting (above it).
  static constexpr uint64_t kReaderMask = 0xFFFFFFFFu;
  static constexpr uint64_t kWritten = uint64_t{1} << 32;
  static constexpr uint64_t kWriterWaiting = uint64_t{1} << 33;

  static uint64_t Readers(uint64_t s) { return s & kReaderMask; }
  static bool ReadAllowed(uint64_t s, bool alreadyReading) {
    return (s & kWritten) == 0 && (alreadyReading || s < kWriterWaiting);
  }

  bool IsWriter() const;
  bool TryAddReader(bool alreadyReading);
  bool TryTakeWrite(uint64_t ownReads);
  void BecomeWriter();
  void WakeSleepers();

  std::atomic<uint64_t> state_{0};
  std::atomic<std::thread::id> writer_{};
  int writeDepth_ = 0;  // touched only by the writer

  // For waiting only. sleepers_ is raised under m_ before a thread checks
  // whether it must sleep, so a release that reads it as 0 happened before
  // that check and is seen by it.
  std::mutex m_;
  std::condition_variable cv_;
  std::atomic<int> sleepers_{0};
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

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
// word, so an uncontended hold is one atomic update in and one out; the
// mutex and condition variable are used only for waiting. While the process
// has a single thread nothing can race those updates, so they are then plain
// loads and stores, as the C library's own locks do.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#define ZYM_KNOWS_SINGLE_THREADED 1
#endif

namespace zym {

// Tells the calling thread from every other thread alive. The thread pointer
// is what pthread_self gives on these targets, read without a call.
#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
using ThreadMark = void*;
inline ThreadMark CurrentThreadMark() { return __builtin_thread_pointer(); }
#else
using ThreadMark = std::thread::id;
inline ThreadMark CurrentThreadMark() { return std::this_thread::get_id(); }
#endif

class RWLock {
 public:
  void LockRead();
  void UnlockRead();
  // Inline for the free lock, the case of every uncontended change.
  void LockWrite() {
    if (!TryTakeWrite(0)) LockWriteWaiting();
    else BecomeWriter(0);
  }
  void UnlockWrite() {
    if (!IsWriter() || writeDepth_ == 0) return;  // not held: a caller error, ignored
    if (--writeDepth_ > 0) return;
    writer_.store(ThreadMark{}, std::memory_order_relaxed);
    // Still a reader after a promotion or reads taken while writing.
    AddToState(static_cast<uint64_t>(writerReads_) - kWritten);
    if (sleepers_.load() > 0) WakeSleepers();
  }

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

  // True while the process has one thread only: no other thread can touch a
  // lock's state then, and a thread that starts later sees it through its start.
  static bool SingleThreaded() {
#ifdef ZYM_KNOWS_SINGLE_THREADED
    return __libc_single_threaded != 0;
#else
    return false;
#endif
  }

  // Only the writer sets and clears the written bit around its own id, so
  // without the bit this thread is not the writer and need not ask who it is.
  bool IsWriter() const {
    return (state_.load(std::memory_order_relaxed) & kWritten) != 0 &&
           writer_.load(std::memory_order_relaxed) == CurrentThreadMark();
  }
  // The read-modify-writes of state_ (see the class comment).
  bool ReplaceState(uint64_t& expected, uint64_t desired) {
    if (!SingleThreaded()) return state_.compare_exchange_weak(expected, desired);
    const uint64_t now = state_.load(std::memory_order_relaxed);
    if (now != expected) {
      expected = now;
      return false;
    }
    state_.store(desired, std::memory_order_relaxed);
    return true;
  }
  uint64_t AddToState(uint64_t delta) {  // the new state
    if (!SingleThreaded()) return state_.fetch_add(delta) + delta;
    const uint64_t s = state_.load(std::memory_order_relaxed) + delta;
    state_.store(s, std::memory_order_relaxed);
    return s;
  }
  bool TryAddReader(bool alreadyReading);
  // Takes the free lock from a waiting writer's place (or, with ownReads, from
  // a promoting reader's holds that are not set aside).
  bool TryTakeWrite(uint64_t ownReads) {
    uint64_t s = state_.load();
    while (Readers(s) == ownReads && (s & kWritten) == 0)
      if (ReplaceState(s, s - ownReads + kWritten)) return true;
    return false;
  }
  void BecomeWriter(int ownReads) {
    writer_.store(CurrentThreadMark(), std::memory_order_relaxed);
    writeDepth_ = 1;
    writerReads_ = ownReads;
  }
  // LockWrite when the lock is not free: re-entry, promotion or waiting.
  void LockWriteWaiting();
  void WakeSleepers();

  std::atomic<uint64_t> state_{0};
  std::atomic<ThreadMark> writer_{};
  int writeDepth_ = 0;   // touched only by the writer
  int writerReads_ = 0;  // the writer's own shared holds; touched only by the writer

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

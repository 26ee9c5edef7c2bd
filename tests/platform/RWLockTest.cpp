/*
 * Exercises RWLock's rules from one or more threads. The write lock is reentrant and is freed only
 * by its last unlock, and a writer may also read. A reader may promote itself to writer. A waiting
 * writer keeps new readers out, while readers already inside may re-enter. Probes run on a fresh
 * thread so this thread's own holds cannot satisfy them, and Waiting shows when another thread is
 * blocked.
 */
#include "platform/RWLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/support/Latch.h"

namespace zym {
namespace {

// Runs Probe on another thread and returns its answer.
template <class F>
auto OnOtherThread(F probe) {
  // Value-initialised so the lambda can assign it; the join makes that write visible before the
  // value is returned.
  decltype(probe()) result{};
  std::thread([&] { result = probe(); }).join();
  return result;
}

bool OtherCanRead(RWLock& lock) {
  return OnOtherThread([&] {
    // A failed try shows the lock is held against other threads; a success is undone at once, so
    // the probe leaves no hold behind.
    if (!lock.TryLockRead()) return false;
    lock.UnlockRead();
    return true;
  });
}

bool OtherCanWrite(RWLock& lock) {
  return OnOtherThread([&] {
    if (!lock.TryLockWrite()) return false;
    lock.UnlockWrite();
    return true;
  });
}

// Returns once another thread is blocked in the lock, or has got past it
// (which the caller then reports as a fault).
void AwaitBlockedOrPassed(const RWLock& lock, const std::atomic<bool>& passed) {
  while (lock.Waiting() == 0 && !passed) std::this_thread::yield();
}

TEST(RWLock, WriteLockIsReentrantAndFreedByTheLastUnlock) {
  RWLock lock;
  lock.LockWrite();
  lock.LockWrite();  // must not block
  lock.UnlockWrite();
  // One unlock of two nested write locks still leaves the lock exclusive to this thread.
  EXPECT_FALSE(OtherCanWrite(lock));
  EXPECT_FALSE(OtherCanRead(lock));
  lock.UnlockWrite();
  EXPECT_TRUE(OtherCanWrite(lock));
}

TEST(RWLock, BlockedWriterEntersAfterTheLastUnlock) {
  RWLock lock;
  std::atomic<bool> entered{false};
  lock.LockWrite();
  lock.LockWrite();
  std::thread other([&] {
    lock.LockWrite();
    entered = true;
    lock.UnlockWrite();
  });
  AwaitBlockedOrPassed(lock, entered);
  lock.UnlockWrite();
  // One level of nesting remains, so the other writer stays blocked and is still counted as
  // waiting.
  EXPECT_FALSE(entered);
  EXPECT_EQ(lock.Waiting(), 1);
  lock.UnlockWrite();
  other.join();
  EXPECT_TRUE(entered);
}

TEST(RWLock, WriterMayReadAndStaysExclusive) {
  RWLock lock;
  lock.LockWrite();
  lock.LockRead();  // must not block
  // The read taken inside the write does not open the lock to other readers.
  EXPECT_FALSE(OtherCanRead(lock));
  lock.UnlockRead();
  EXPECT_FALSE(OtherCanRead(lock));
  lock.UnlockWrite();
  EXPECT_TRUE(OtherCanWrite(lock));
}

TEST(RWLock, ReadTakenWhileWritingOutlivesTheWrite) {
  RWLock lock;
  lock.LockWrite();
  lock.LockRead();
  lock.UnlockWrite();
  EXPECT_TRUE(OtherCanRead(lock));
  // The write is gone but this thread's read remains, so others may read but not write.
  EXPECT_FALSE(OtherCanWrite(lock));
  lock.UnlockRead();
  EXPECT_TRUE(OtherCanWrite(lock));
}

TEST(RWLock, PromotionWaitsForTheOtherReaderToLeave) {
  RWLock lock;
  std::atomic<bool> promoted{false};
  lock.LockRead();
  std::thread promoter([&] {
    lock.LockRead();
    lock.LockWrite();
    promoted = true;
    lock.UnlockWrite();
    lock.UnlockRead();
  });
  // The promoter now waits in LockWrite for the main thread's read to end; its own read does not
  // hold it back.
  AwaitBlockedOrPassed(lock, promoted);
  EXPECT_FALSE(promoted);
  lock.UnlockRead();
  promoter.join();
  EXPECT_TRUE(promoted);
  EXPECT_TRUE(OtherCanWrite(lock));
}

TEST(RWLock, PromotedReaderKeepsItsReadAfterWriting) {
  RWLock lock;
  lock.LockRead();
  lock.LockWrite();
  EXPECT_FALSE(OtherCanRead(lock));
  lock.UnlockWrite();
  EXPECT_TRUE(OtherCanRead(lock));
  EXPECT_FALSE(OtherCanWrite(lock));
  lock.UnlockRead();
  EXPECT_TRUE(OtherCanWrite(lock));
}

TEST(RWLock, TwoReadersPromotingAtOnceBothGetToWrite) {
  RWLock lock;
  zymtest::Latch bothReading(2);
  int writes = 0;
  auto promote = [&] {
    lock.LockRead();
    // Both reads are held before either thread asks to write, so each promotion meets the other
    // reader.
    bothReading.arrive_and_wait();
    lock.LockWrite();
    ++writes;
    lock.UnlockWrite();
    lock.UnlockRead();
  };
  std::thread a(promote), b(promote);
  a.join();
  b.join();
  EXPECT_EQ(writes, 2);
  EXPECT_TRUE(OtherCanWrite(lock));
}

// A writer blocked behind a reader, and a flag set once it has written.
struct WaitingWriter {
  // Members are initialised in declaration order, so wrote exists before thread_ starts and uses
  // it. The constructor returns only once the writer is waiting or has got past the lock.
  explicit WaitingWriter(RWLock& lock) : lock_(lock), thread_([this] {
    lock_.LockWrite();
    wrote = true;
    lock_.UnlockWrite();
  }) {
    AwaitBlockedOrPassed(lock_, wrote);
  }
  // Joining needs the writer to finish, so any reader blocking it must unlock before the object
  // leaves scope.
  ~WaitingWriter() { thread_.join(); }
  RWLock& lock_;
  std::atomic<bool> wrote{false};
  std::thread thread_;
};

TEST(RWLock, WaitingWriterHoldsBackNewReadersButNotThoseAlreadyReading) {
  RWLock lock;
  lock.LockRead();
  {
    WaitingWriter writer(lock);
    EXPECT_FALSE(writer.wrote);
    EXPECT_FALSE(OtherCanRead(lock));  // a newcomer would keep the writer out
    EXPECT_TRUE(lock.TryLockRead());   // re-entry of a reader must not deadlock
    lock.LockRead();
    lock.UnlockRead();
    lock.UnlockRead();
    EXPECT_FALSE(writer.wrote);
    // Only this last read lets the waiting writer in; the destructor then joins it.
    lock.UnlockRead();
  }
  EXPECT_TRUE(OtherCanRead(lock));
}

TEST(RWLock, ReadsOfManyLocksAtOnceAreEachCounted) {
  // More locks than a thread keeps in its fixed table of holds.
  constexpr int kLocks = 20;
  std::vector<RWLock> locks(kLocks);
  for (auto& l : locks) {
    l.LockRead();
    l.LockRead();
  }
  // Even-indexed locks now hold one read and odd-indexed locks two, so each lock must keep its own
  // count, even beyond the table.
  for (int i = 0; i < kLocks; i += 2) locks[i].UnlockRead();
  for (int i = 0; i < kLocks; ++i) {
    EXPECT_FALSE(OtherCanWrite(locks[i])) << i;
    EXPECT_TRUE(locks[i].TryLockWrite()) << i;  // promotion: this thread's reads only
    locks[i].UnlockWrite();
  }
  for (int i = 0; i < kLocks; ++i) {
    locks[i].UnlockRead();
    if (i % 2 == 1) {
      EXPECT_FALSE(OtherCanWrite(locks[i])) << i;
      locks[i].UnlockRead();
    }
    EXPECT_TRUE(OtherCanWrite(locks[i])) << i;
  }
}

TEST(RWLock, ManyReadersHoldTheLockAtOnce) {
  constexpr int kReaders = 8;
  RWLock lock;
  // allReading counts the eight readers plus the main thread; done releases all the readers at
  // once.
  zymtest::Latch allReading(kReaders + 1), done(1);
  std::vector<std::thread> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.emplace_back([&] {
      ReadGuard hold(lock);
      allReading.count_down();
      done.wait();
    });
  }
  allReading.arrive_and_wait();  // reached only while all of them read
  EXPECT_FALSE(OtherCanWrite(lock));
  EXPECT_TRUE(OtherCanRead(lock));
  done.count_down();
  for (auto& t : readers) t.join();
  EXPECT_TRUE(OtherCanWrite(lock));
}

TEST(RWLock, WritersExcludeEachOther) {
  constexpr int kThreads = 4, kRounds = 2000;
  RWLock lock;
  int counter = 0;  // plain on purpose: only the lock protects it
  std::vector<std::thread> writers;
  for (int i = 0; i < kThreads; ++i) {
    writers.emplace_back([&] {
      for (int r = 0; r < kRounds; ++r) {
        WriteGuard hold(lock);
        counter = counter + 1;
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(counter, kThreads * kRounds);
}

}  // namespace
}  // namespace zym

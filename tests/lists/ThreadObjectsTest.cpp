/*
 * Tests TThreadObject, a container that guards an optional object with a reader-writer lock, and
 * the lists built on top of it. LockRead and LockWrite return the guarded object, or the container
 * itself when there is none, and each lock is paired with an unlock; Unlock and UnlockWrite both
 * release a write lock, and LockList takes one. The write lock is reentrant and lets its holder
 * read. A thread holding a read lock can also take it once the other readers leave. CreateLock
 * makes the lock on first use, once even under racing threads. TThreadObjectList,
 * TzymThreadParamsList and TThreadStringList wrap a list this way, and a flag given at
 * construction decides whether the list owns its entries.
 */
#include "common/zymThreadObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/support/Latch.h"

using namespace zym;

namespace {

// Waits, without sleeping, until flag is set.
void AwaitFlag(const std::atomic<bool>& flag) {
  while (!flag.load()) std::this_thread::yield();
}

// Gives a thread that announced it is about to block every chance to get
// through if the lock wrongly let it; the check after this cannot pass
// spuriously when the lock is right.
void LetOthersRun() {
  for (int i = 0; i < 2000; ++i) std::this_thread::yield();
}

// Counts destructions in a static atomic, so a test can tell whether a list deleted its entries.
struct Counted {
  static inline std::atomic<int> destroyed{0};
  ~Counted() { ++destroyed; }
};

}  // namespace

TEST(ThreadObject, WithoutAnObjectTheLockCallsHandOutTheContainer) {
  TThreadObject plain;
  EXPECT_EQ(plain.LockRead(), &plain);
  plain.UnlockRead();
  EXPECT_EQ(plain.LockWrite(), &plain);
  plain.Unlock();

  // With an object the lock calls return its address instead of the container's.
  int object = 0;
  TThreadObject holding(&object);
  EXPECT_EQ(holding.LockWrite(), &object);
  holding.UnlockWrite();
}

TEST(ThreadObject, ExclusiveLockIsReentrantAndAdmitsTheWritersOwnReads) {
  TThreadObject container;
  container.LockWrite();
  container.LockWrite();
  container.LockRead();  // the writer may read
  container.UnlockRead();

  std::atomic<bool> trying{false}, acquired{false};
  std::thread other([&] {
    trying = true;
    container.LockWrite();
    acquired = true;
    container.UnlockWrite();
  });
  // The other thread flags trying just before its LockWrite; after the first of the two unlocks it
  // must still be blocked, and only the second lets it in.
  AwaitFlag(trying);
  container.UnlockWrite();
  LetOthersRun();
  EXPECT_FALSE(acquired.load()) << "the first unlock must not release a twice-taken lock";
  container.UnlockWrite();
  other.join();
  EXPECT_TRUE(acquired.load());
}

TEST(ThreadObject, PromotionWaitsForTheOtherReaders) {
  TThreadObject container;
  std::atomic<bool> bReading{false}, aPromoting{false}, bReleased{false}, aSawRelease{false};
  // b holds a read lock while a takes its own read lock and then asks for the write lock. a must
  // wait for b, so it has to see bReleased, which b sets just before UnlockRead.
  std::thread b([&] {
    container.LockRead();
    bReading = true;
    AwaitFlag(aPromoting);
    LetOthersRun();
    bReleased = true;
    container.UnlockRead();
  });
  std::thread a([&] {
    AwaitFlag(bReading);
    container.LockRead();
    aPromoting = true;
    container.LockWrite();
    aSawRelease = bReleased.load();
    container.UnlockWrite();
    container.UnlockRead();
  });
  a.join();
  b.join();
  EXPECT_TRUE(aSawRelease.load());
}

TEST(ThreadObject, RacingFirstLockCallsCreateExactlyOneLock) {
  // CreateLock is counted while eight threads, released together by the latch, race their first
  // read or write lock; each of the 50 rounds must create exactly one lock.
  struct CountingObject : TThreadObject {
    std::atomic<int> created{0};
    std::unique_ptr<RWLock> CreateLock() override {
      ++created;
      return TThreadObject::CreateLock();
    }
  };
  constexpr int kThreads = 8;
  for (int round = 0; round < 50; ++round) {
    CountingObject container;
    zymtest::Latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        if (t % 2 == 0) {
          container.LockRead();
          container.UnlockRead();
        } else {
          container.LockWrite();
          container.UnlockWrite();
        }
      });
    }
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(container.created.load(), 1) << "round " << round;
  }
}

TEST(ThreadObjectList, OwnsObjectsDecidesWhetherClearDestroys) {
  for (bool owns : {true, false}) {
    SCOPED_TRACE(owns);
    Counted::destroyed = 0;
    Counted kept[2];
    TThreadObjectList<Counted> list(owns);
    EXPECT_EQ(list.Count(), 0);
    // An owning list deletes its heap entries on Clear; a non-owning one holds stack objects and
    // Clear only empties it.
    if (owns) {
      list.Add(new Counted);
      list.Add(new Counted);
    } else {
      list.Add(&kept[0]);
      list.Add(&kept[1]);
    }
    EXPECT_EQ(list.Count(), 2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Counted::destroyed.load(), owns ? 2 : 0);
  }
}

TEST(ThreadObjectList, RegistryStyleRemovalUnderAPromotedLock) {
  Counted::destroyed = 0;
  TThreadObjectList<Counted> registry(false);
  Counted a, b;
  registry.Add(&a);
  registry.Add(&b);

  TObjectList<Counted>* inner = registry.LockRead();
  for (Counted* entry : *inner) {
    if (entry != &b) continue;
    // The registry is walked under a read lock, and LockList promotes it to a write lock so
    // Extract can remove an entry; the loop breaks at once, and Extract destroys nothing in a
    // non-owning list.
    registry.LockList();
    EXPECT_TRUE(inner->Extract(entry));
    registry.UnlockWrite();
    break;
  }
  registry.UnlockRead();
  EXPECT_EQ(registry.Count(), 1);
  EXPECT_EQ(Counted::destroyed.load(), 0);

  TThreadObjectList<Counted> owning(true);
  owning.Add(new Counted);
  owning.Add(new Counted);
  // In an owning list Delete destroys the entry; Unlock releases what LockList took.
  owning.LockList()->Delete(0);
  owning.Unlock();
  EXPECT_EQ(Counted::destroyed.load(), 1);
}  // the owning list destroys the last one with itself

TEST(ThreadParamsList, ThreadsFillOneListUnderItsLock) {
  TzymThreadParamsList shared;
  constexpr int kThreads = 4, kEach = 200;
  zymtest::Latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Four threads each add 200 items under the write lock, reading in between; all 800 must
    // arrive, and the inner list keeps its signature.
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kEach; ++i) {
        TzymParamsList* list = shared.LockWrite();
        list->Add("n", Variant::FromInt32(i));
        shared.UnlockWrite();
        shared.LockRead()->GetValue("n");
        shared.UnlockRead();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  TzymParamsList* list = shared.LockRead();
  EXPECT_EQ(list->Count(), kThreads * kEach);
  EXPECT_EQ(list->Signature(), ParamsListSignature);
  shared.UnlockRead();
}

TEST(ThreadStringList, LinesFromSeveralThreads) {
  TThreadStringList lines;
  EXPECT_EQ(lines.Count(), 0);
  // A new TThreadStringList is empty and ignores duplicates.
  EXPECT_EQ(lines.LockRead()->Duplicates(), dupIgnore);
  lines.UnlockRead();

  constexpr int kThreads = 4, kEach = 100;
  zymtest::Latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kEach; ++i) {
        TStringList* list = lines.LockList();
        list->Add(std::to_string(t) + ":" + std::to_string(i));
        EXPECT_EQ(lines.Count(), list->Count());  // the holder may read
        lines.UnlockList();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // The labels "t:i" are all distinct, so dupIgnore drops none and all 400 lines remain.
  EXPECT_EQ(lines.Count(), kThreads * kEach);
}

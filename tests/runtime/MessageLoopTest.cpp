// The message-loop runtime through its C interface, as a host uses it.
#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <future>
#include <thread>
#include <vector>

#include "tests/runtime/FakeTick.h"
#include "tests/runtime/LoopThread.h"
#include "zymplatform.h"

namespace {

using zym::test::FakeTick;
using zym::test::LoopThread;

// Records every call of its window's procedure.
struct Recorder {
  struct Call {
    uint32_t message;
    zymWPARAM wParam;
    uint32_t thread;
  };
  std::vector<Call> calls;
  std::atomic<int> count{0};
  zymLRESULT answer = 0;

  static zymLRESULT Proc(zymHWND, uint32_t message, zymWPARAM wParam, zymLPARAM, void* self) {
    auto* r = static_cast<Recorder*>(self);
    r->calls.push_back({message, wParam, zymGetCurrentThreadId()});
    ++r->count;
    return r->answer;
  }
};

// Takes and dispatches everything pending; returns the messages taken.
std::vector<zymMSG> Pump() {
  std::vector<zymMSG> taken;
  zymMSG m;
  while (zymPeekMessage(&m, 1)) {
    taken.push_back(m);
    zymDispatchMessage(&m);
  }
  return taken;
}

class MessageLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { Pump(); }  // nothing left over from an earlier test
  void TearDown() override {
    zymDestroyWindow(window);
    Pump();
  }
  zymHWND Create() { return window = zymCreateWindow(&Recorder::Proc, &rec); }

  FakeTick tick;
  Recorder rec;
  zymHWND window = 0;
};

TEST_F(MessageLoopTest, PostedMessagesWaitForTheOwnerAndArriveInOrder) {
  Create();
  std::thread([&] {
    EXPECT_EQ(1, zymPostMessage(window, ZYM_WM_USER + 1, 1, 0));
    EXPECT_EQ(1, zymPostMessage(window, ZYM_WM_USER + 2, 2, 0));
  }).join();
  EXPECT_EQ(0, rec.count.load());
  Pump();
  ASSERT_EQ(2u, rec.calls.size());
  EXPECT_EQ(ZYM_WM_USER + 1, rec.calls[0].message);
  EXPECT_EQ(ZYM_WM_USER + 2, rec.calls[1].message);
  EXPECT_EQ(zymGetCurrentThreadId(), rec.calls[1].thread);
}

// Many messages waiting at once, around the end of the queue's storage, and a
// destroyed window's messages taken out from between the others.
TEST_F(MessageLoopTest, ManyWaitingMessagesKeepTheirOrderWhenAWindowGoesBetweenThem) {
  Create();
  Recorder otherRec;
  const zymHWND other = zymCreateWindow(&Recorder::Proc, &otherRec);
  for (int i = 0; i < 10; ++i) zymPostMessage(window, ZYM_WM_USER, 1000, 0);
  Pump();  // the next messages start further on in the storage
  rec.calls.clear();
  for (zymWPARAM i = 0; i < 40; ++i) zymPostMessage(i % 3 == 0 ? other : window, ZYM_WM_USER, i, 0);
  zymDestroyWindow(other);
  Pump();
  std::vector<zymWPARAM> got, expected;
  for (const auto& c : rec.calls) got.push_back(c.wParam);
  for (zymWPARAM i = 0; i < 40; ++i)
    if (i % 3 != 0) expected.push_back(i);
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(otherRec.calls.empty());
}

TEST_F(MessageLoopTest, SendToOwnThreadCallsTheProcedureDirectly) {
  Create();
  rec.answer = 42;
  zymLRESULT result = 0;
  EXPECT_EQ(1, zymSendMessageTimeout(window, ZYM_WM_USER, 0, 0, 0, &result));
  EXPECT_EQ(42, result);
  EXPECT_EQ(1, rec.count.load());
}

TEST_F(MessageLoopTest, SendFromAnotherThreadRunsOnTheOwnerAndReturnsItsAnswer) {
  Create();
  rec.answer = 7;
  auto sender = std::async(std::launch::async, [&] {
    zymLRESULT result = 0;
    const int ok = zymSendMessageTimeout(window, ZYM_WM_USER, 5, 0, ZYM_INFINITE, &result);
    return ok == 1 ? result : -1;
  });
  while (rec.count == 0) {
    zymWaitMessage(ZYM_INFINITE);
    Pump();
  }
  EXPECT_EQ(7, sender.get());
  ASSERT_EQ(1u, rec.calls.size());
  EXPECT_EQ(zymGetCurrentThreadId(), rec.calls[0].thread);
}

TEST_F(MessageLoopTest, SendGivesUpWhenTheOwnerDoesNotAnswerInTime) {
  Create();
  tick.StepOnEveryRead(100);
  const uint64_t before = tick.Now();
  std::thread([&] { EXPECT_EQ(0, zymSendMessageTimeout(window, ZYM_WM_USER, 0, 0, 5000, nullptr)); }).join();
  EXPECT_GE(tick.Now() - before, 5000u);
  tick.StepOnEveryRead(0);
  // Like a Win32 send that timed out, the message is still handled later.
  Pump();
  EXPECT_EQ(1, rec.count.load());
}

TEST_F(MessageLoopTest, SendFailsForMissingWindowsAndEndedThreads) {
  EXPECT_EQ(0, zymSendMessageTimeout(12345678, ZYM_WM_USER, 0, 0, 0, nullptr));
  zymHWND orphan = 0;
  std::thread([&] { orphan = zymCreateWindow(&Recorder::Proc, &rec); }).join();
  EXPECT_EQ(0, zymIsWindow(orphan));  // windows end with their thread
  EXPECT_EQ(0, zymSendMessageTimeout(orphan, ZYM_WM_USER, 0, 0, ZYM_INFINITE, nullptr));
  EXPECT_EQ(0, zymPostMessage(orphan, ZYM_WM_USER, 0, 0));
}

// Thread A sends to B, whose procedure sends back to A while A waits.
TEST_F(MessageLoopTest, ThreadsSendingToEachOtherDoNotDeadlock) {
  Create();
  struct Relay {
    zymHWND back;
    static zymLRESULT Proc(zymHWND, uint32_t, zymWPARAM, zymLPARAM, void* self) {
      zymLRESULT r = 0;
      zymSendMessageTimeout(static_cast<Relay*>(self)->back, ZYM_WM_USER + 9, 0, 0, ZYM_INFINITE, &r);
      return r + 1;
    }
  } relay{window};
  rec.answer = 10;
  zymHWND remote = 0;
  LoopThread b([&] { remote = zymCreateWindow(&Relay::Proc, &relay); });
  zymLRESULT result = 0;
  EXPECT_EQ(1, zymSendMessageTimeout(remote, ZYM_WM_USER, 0, 0, ZYM_INFINITE, &result));
  EXPECT_EQ(11, result);
  ASSERT_EQ(1u, rec.calls.size());
  EXPECT_EQ(zymGetCurrentThreadId(), rec.calls[0].thread);
}

TEST_F(MessageLoopTest, TimerFiresOnceItsIntervalHasPassedOnTheTick) {
  Create();
  ASSERT_EQ(1, zymSetTimer(window, 3, 100));
  tick.Advance(99);
  EXPECT_TRUE(Pump().empty());
  tick.Advance(1);
  auto taken = Pump();
  ASSERT_EQ(1u, taken.size());
  EXPECT_EQ(ZYM_WM_TIMER, taken[0].message);
  EXPECT_EQ(3u, taken[0].wParam);
  EXPECT_EQ(window, taken[0].window);
  // Missed intervals do not pile up, and the next one counts from the last.
  tick.Advance(1000);
  EXPECT_EQ(1u, Pump().size());
  tick.Advance(99);
  EXPECT_TRUE(Pump().empty());
  tick.Advance(1);
  EXPECT_EQ(1u, Pump().size());
  EXPECT_EQ(1, zymKillTimer(window, 3));
  EXPECT_EQ(0, zymKillTimer(window, 3));
  tick.Advance(1000);
  EXPECT_TRUE(Pump().empty());
}

// Several timers come out by due time; timers due at the same tick in the
// order they were first set, also after one of them was set again.
TEST_F(MessageLoopTest, DueTimersComeOutByDueTimeThenInTheOrderTheyWereSet) {
  Create();
  auto ids = [](const std::vector<zymMSG>& taken) {
    std::vector<zymWPARAM> out;
    for (const zymMSG& m : taken) out.push_back(m.wParam);
    return out;
  };
  for (uintptr_t id : {5, 1, 4, 2}) ASSERT_EQ(1, zymSetTimer(window, id, 100));
  ASSERT_EQ(1, zymSetTimer(window, 9, 50));
  ASSERT_EQ(1, zymSetTimer(window, 4, 100));  // set again: keeps its place among equals
  tick.Advance(50);
  EXPECT_EQ(ids(Pump()), (std::vector<zymWPARAM>{9}));
  EXPECT_EQ(1, zymKillTimer(window, 1));
  tick.Advance(50);  // 9 is due again as well, and was set after the others
  EXPECT_EQ(ids(Pump()), (std::vector<zymWPARAM>{5, 4, 2, 9}));
  zymDestroyWindow(window);
  tick.Advance(1000);
  EXPECT_TRUE(Pump().empty());
}

TEST_F(MessageLoopTest, ShortIntervalsAreRaisedToTheMinimum) {
  Create();
  zymSetTimer(window, 1, 0);
  tick.Advance(ZYM_USER_TIMER_MINIMUM - 1);
  EXPECT_TRUE(Pump().empty());
  tick.Advance(1);
  EXPECT_EQ(1u, Pump().size());
}

TEST_F(MessageLoopTest, QuitComesAfterPostedMessagesAndBeforeTimers) {
  Create();
  zymSetTimer(window, 1, 10);
  tick.Advance(10);
  zymPostQuitMessage(3);
  zymPostMessage(window, ZYM_WM_USER, 0, 0);
  zymMSG m;
  ASSERT_EQ(1, zymGetMessage(&m));
  EXPECT_EQ(ZYM_WM_USER, m.message);
  EXPECT_EQ(0, zymGetMessage(&m));
  EXPECT_EQ(ZYM_WM_QUIT, m.message);
  EXPECT_EQ(3u, m.wParam);
  ASSERT_EQ(1, zymGetMessage(&m));
  EXPECT_EQ(ZYM_WM_TIMER, m.message);
}

TEST_F(MessageLoopTest, RunMessageLoopReturnsTheQuitCode) {
  struct Quitter {
    static zymLRESULT Proc(zymHWND, uint32_t, zymWPARAM wParam, zymLPARAM, void*) {
      zymPostQuitMessage(static_cast<int>(wParam));
      return 0;
    }
  };
  const zymHWND quitter = zymCreateWindow(&Quitter::Proc, nullptr);
  zymPostMessage(quitter, ZYM_WM_USER, 17, 0);
  EXPECT_EQ(17, zymRunMessageLoop());
  zymDestroyWindow(quitter);
}

TEST_F(MessageLoopTest, GetMessageWaitsForAPostFromAnotherThread) {
  Create();
  std::thread poster([&] { zymPostMessage(window, ZYM_WM_USER + 4, 0, 0); });
  zymMSG m;
  ASSERT_EQ(1, zymGetMessage(&m));
  EXPECT_EQ(ZYM_WM_USER + 4, m.message);
  poster.join();
}

TEST_F(MessageLoopTest, WaitMessageEndsWhenTheTickPassesTheLimit) {
  Create();
  tick.StepOnEveryRead(50);
  EXPECT_EQ(0, zymWaitMessage(1000));
  tick.StepOnEveryRead(0);
  zymPostMessage(window, ZYM_WM_USER, 0, 0);
  EXPECT_EQ(1, zymWaitMessage(0));
  EXPECT_EQ(1, zymWaitMessage(0));  // waiting does not take the message
}

TEST_F(MessageLoopTest, DestroyingAWindowDropsItsMessagesAndTimers) {
  Create();
  zymSetTimer(window, 1, 10);
  zymPostMessage(window, ZYM_WM_USER, 0, 0);
  std::thread([&] { EXPECT_EQ(1, zymDestroyWindow(window)); }).join();
  tick.Advance(100);
  EXPECT_TRUE(Pump().empty());
  EXPECT_EQ(0, rec.count.load());
  EXPECT_EQ(0, zymDestroyWindow(window));
  EXPECT_EQ(0, zymSetTimer(window, 1, 10));
}

TEST_F(MessageLoopTest, ThreadMessagesHaveNoWindowAndAreNotDispatched) {
  Create();
  ASSERT_EQ(1, zymPostThreadMessage(zymGetCurrentThreadId(), ZYM_WM_USER, 8, 0));
  zymMSG m;
  ASSERT_EQ(1, zymPeekMessage(&m, 1));
  EXPECT_EQ(0u, m.window);
  EXPECT_EQ(0, zymDispatchMessage(&m));
  EXPECT_EQ(0, rec.count.load());
}

TEST_F(MessageLoopTest, OnlyTheOwnerThreadDispatchesToAWindow) {
  Create();
  EXPECT_EQ(zymGetCurrentThreadId(), zymGetWindowThreadId(window));
  const zymMSG m{window, ZYM_WM_USER, 0, 0};
  std::thread([&] { EXPECT_EQ(0, zymDispatchMessage(&m)); }).join();
  EXPECT_EQ(0, rec.count.load());
}

// A destroyed window's place is taken by the next window created; its old
// handle must reach nothing, however it is used.
TEST_F(MessageLoopTest, HandleOfADestroyedWindowReachesNoNewerWindow) {
  Recorder old;
  const zymHWND stale = zymCreateWindow(&Recorder::Proc, &old);
  const zymMSG oldMessage{stale, ZYM_WM_USER, 1, 0};
  zymDispatchMessage(&oldMessage);  // reaches it once while it lives
  ASSERT_EQ(1, zymDestroyWindow(stale));
  Create();
  ASSERT_NE(stale, window);

  EXPECT_EQ(0, zymIsWindow(stale));
  EXPECT_EQ(0u, zymGetWindowThreadId(stale));
  EXPECT_EQ(0, zymPostMessage(stale, ZYM_WM_USER, 2, 0));
  EXPECT_EQ(0, zymSendMessageTimeout(stale, ZYM_WM_USER, 3, 0, 0, nullptr));
  EXPECT_EQ(0, zymSetTimer(stale, 1, 10));
  EXPECT_EQ(0, zymKillTimer(stale, 1));
  EXPECT_EQ(0, zymDispatchMessage(&oldMessage));
  EXPECT_EQ(0, zymDestroyWindow(stale));
  EXPECT_TRUE(Pump().empty());
  EXPECT_EQ(0, rec.count.load());
  EXPECT_EQ(1, old.count.load());

  EXPECT_EQ(1, zymIsWindow(window));
  EXPECT_EQ(1, zymPostMessage(window, ZYM_WM_USER, 4, 0));
  Pump();
  ASSERT_EQ(1u, rec.calls.size());
  EXPECT_EQ(4u, rec.calls[0].wParam);
}

// Dispatching again to the window dispatched last is the quick path; a
// window destroyed meanwhile, by its own thread or another, must not be
// called through it.
TEST_F(MessageLoopTest, DispatchToADestroyedWindowFailsRightAfterDispatchingToIt) {
  for (bool fromOtherThread : {false, true}) {
    SCOPED_TRACE(fromOtherThread ? "destroyed by another thread" : "destroyed by its owner");
    Recorder r;
    const zymHWND w = zymCreateWindow(&Recorder::Proc, &r);
    const zymMSG m{w, ZYM_WM_USER, 0, 0};
    zymDispatchMessage(&m);
    zymDispatchMessage(&m);
    if (fromOtherThread) std::thread([&] { EXPECT_EQ(1, zymDestroyWindow(w)); }).join();
    else EXPECT_EQ(1, zymDestroyWindow(w));
    EXPECT_EQ(0, zymDispatchMessage(&m));
    EXPECT_EQ(2, r.count.load());
  }
}

}  // namespace

#ifdef __linux__
// True once the thread with kernel id tid sleeps (waits in the kernel).
bool Sleeping(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// On the real clock the owner sleeps until its next due timer: a timer set
// earlier from another thread must wake it, one pushed further out need not.
TEST(MessageLoopRealClock, AnEarlierTimerSetFromAnotherThreadWakesTheSleepingOwner) {
  struct Fired {
    std::promise<uintptr_t> id;
    static zymLRESULT Proc(zymHWND window, uint32_t message, zymWPARAM wParam, zymLPARAM, void* self) {
      if (message != ZYM_WM_TIMER) return 0;
      zymKillTimer(window, wParam);
      static_cast<Fired*>(self)->id.set_value(wParam);
      return 0;
    }
  } fired;
  std::future<uintptr_t> firstFired = fired.id.get_future();
  zymHWND window = 0;
  std::atomic<pid_t> ownerTid{0};
  LoopThread owner([&] {
    ownerTid = static_cast<pid_t>(syscall(SYS_gettid));
    window = zymCreateWindow(&Fired::Proc, &fired);
    zymSetTimer(window, 1, 600000);
  });
  ASSERT_EQ(1, zymSetTimer(window, 1, 900000));  // further out: the owner sleeps on
  while (!Sleeping(ownerTid)) std::this_thread::yield();
  ASSERT_EQ(1, zymSetTimer(window, 2, 20));
  ASSERT_EQ(std::future_status::ready, firstFired.wait_for(std::chrono::seconds(30)));
  EXPECT_EQ(2u, firstFired.get());
  owner.Stop();
}
#endif

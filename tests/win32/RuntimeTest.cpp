// The platform runtime over the system's own windows, queues and timers.
// Timers run on the system's real clock here, so a test pumps until the
// event it waits for, giving up after a few seconds; it asserts on events,
// never on how long they took.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/runtime/win32/System.h"
// After the system headers it needs.
#include <oleauto.h>

#include "tests/runtime/LoopThread.h"
#include "zymplatform.h"

namespace {

using zym::test::LoopThread;

constexpr uint64_t kBoundMs = 5000;  // how long a test waits for an event at most

// Records every call of its window's procedure; read by any thread.
struct Recorder {
  struct Call {
    uint32_t message;
    zymWPARAM wParam;
    uint32_t thread;
  };
  mutable std::mutex mutex;
  std::vector<Call> calls;
  std::atomic<zymLRESULT> answer{0};

  static zymLRESULT Proc(zymHWND, uint32_t message, zymWPARAM wParam, zymLPARAM, void* self) {
    auto* r = static_cast<Recorder*>(self);
    std::lock_guard<std::mutex> guard(r->mutex);
    r->calls.push_back({message, wParam, zymGetCurrentThreadId()});
    return r->answer.load();
  }
  std::vector<Call> Calls() const {
    std::lock_guard<std::mutex> guard(mutex);
    return calls;
  }
  size_t Count(uint32_t message) const {
    size_t n = 0;
    for (const Call& c : Calls()) n += c.message == message ? 1 : 0;
    return n;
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

// Pumps the calling thread until done() holds or the bound has passed.
template <typename Done>
bool PumpUntil(Done done) {
  const uint64_t end = GetTickCount64() + kBoundMs;
  for (;;) {
    Pump();
    if (done()) return true;
    const uint64_t now = GetTickCount64();
    if (now >= end) return false;
    zymWaitMessage(static_cast<uint32_t>(end - now));
  }
}

// The loop a host runs over the system's own functions.
void SystemLoop() {
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
}

void RuntimeLoop() { zymRunMessageLoop(); }

// A thread that creates a recording window and runs its loop only once it
// is let go.
class SilentOwner {
 public:
  explicit SilentOwner(Recorder& rec, void (*loop)() = &RuntimeLoop) {
    std::promise<zymHWND> made;
    std::future<zymHWND> window = made.get_future();
    thread_ = std::thread([&rec, &made, loop, this] {
      made.set_value(zymCreateWindow(&Recorder::Proc, &rec));
      go_.get_future().wait();
      loop();
    });
    window_ = window.get();
    id_ = zymGetWindowThreadId(window_);
  }
  ~SilentOwner() {
    LetGo();
    zymPostThreadMessage(id_, ZYM_WM_QUIT, 0, 0);
    thread_.join();
  }
  void LetGo() {
    if (!letGo_.exchange(true)) go_.set_value();
  }
  zymHWND Window() const { return window_; }

 private:
  std::promise<void> go_;
  std::atomic<bool> letGo_{false};
  std::thread thread_;
  zymHWND window_ = 0;
  uint32_t id_ = 0;
};

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { Pump(); }
  void TearDown() override {
    if (window != 0) zymDestroyWindow(window);
    Pump();
  }
  zymHWND Create() { return window = zymCreateWindow(&Recorder::Proc, &rec); }

  Recorder rec;
  zymHWND window = 0;
};

TEST_F(RuntimeTest, WindowsAreHiddenSystemWindowsOfTheirThread) {
  ASSERT_NE(0u, Create());
  EXPECT_TRUE(IsWindow(reinterpret_cast<HWND>(window)));
  EXPECT_FALSE(IsWindowVisible(reinterpret_cast<HWND>(window)));
  EXPECT_EQ(1, zymIsWindow(window));
  EXPECT_EQ(zymGetCurrentThreadId(), zymGetWindowThreadId(window));
  EXPECT_EQ(GetCurrentThreadId(), zymGetCurrentThreadId());
  EXPECT_EQ(0u, zymCreateWindow(nullptr, nullptr));
  EXPECT_EQ(0, zymIsWindow(0));
  EXPECT_EQ(0u, zymGetWindowThreadId(0));
}

TEST_F(RuntimeTest, PostedMessagesWaitForTheOwnerAndArriveInOrder) {
  Create();
  std::thread([&] {
    EXPECT_EQ(1, zymPostMessage(window, ZYM_WM_USER + 1, 1, 0));
    EXPECT_EQ(1, zymPostMessage(window, ZYM_WM_USER + 2, 2, 0));
  }).join();
  EXPECT_TRUE(rec.Calls().empty());
  Pump();
  const auto calls = rec.Calls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(ZYM_WM_USER + 1, calls[0].message);
  EXPECT_EQ(ZYM_WM_USER + 2, calls[1].message);
  EXPECT_EQ(zymGetCurrentThreadId(), calls[1].thread);
}

TEST_F(RuntimeTest, PostAndSendToAWindowOfALoopThreadRunThereAndReturnItsAnswer) {
  Recorder remote;
  remote.answer = 7;
  zymHWND w = 0;
  LoopThread owner([&] { w = zymCreateWindow(&Recorder::Proc, &remote); });
  EXPECT_EQ(1, zymPostMessage(w, ZYM_WM_USER + 1, 1, 0));
  zymLRESULT result = 0;
  EXPECT_EQ(1, zymSendMessageTimeout(w, ZYM_WM_USER + 2, 2, 0, ZYM_INFINITE, &result));
  EXPECT_EQ(7, result);
  // Sent messages overtake posted ones, so the post may still be on its way.
  const uint64_t end = GetTickCount64() + kBoundMs;
  while (remote.Count(ZYM_WM_USER + 1) == 0 && GetTickCount64() < end) Sleep(1);
  const auto calls = remote.Calls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(owner.Id(), calls[0].thread);
  EXPECT_EQ(owner.Id(), calls[1].thread);
}

TEST_F(RuntimeTest, SendToOwnThreadCallsTheProcedureDirectly) {
  Create();
  rec.answer = 42;
  zymLRESULT result = 0;
  EXPECT_EQ(1, zymSendMessageTimeout(window, ZYM_WM_USER, 0, 0, 0, &result));
  EXPECT_EQ(42, result);
  EXPECT_EQ(1u, rec.Calls().size());
}

TEST_F(RuntimeTest, SendToAThreadThatDoesNotAnswerTimesOutAndIsWithdrawn) {
  Recorder remote;
  SilentOwner owner(remote);
  EXPECT_EQ(0, zymSendMessageTimeout(owner.Window(), ZYM_WM_USER + 3, 3, 0, 50, nullptr));
  EXPECT_TRUE(remote.Calls().empty());
  // Once the owner answers again, so do its windows. The system withdraws a
  // sent message that was not taken before its time ran out, so the late
  // message is not handled after all (the POSIX runtime still handles it).
  owner.LetGo();
  remote.answer = 4;
  zymLRESULT result = 0;
  EXPECT_EQ(1, zymSendMessageTimeout(owner.Window(), ZYM_WM_USER + 4, 4, 0, ZYM_INFINITE, &result));
  EXPECT_EQ(4, result);
  EXPECT_EQ(0u, remote.Count(ZYM_WM_USER + 3));
}

TEST_F(RuntimeTest, SendFailsForMissingWindowsAndEndedThreads) {
  EXPECT_EQ(0, zymSendMessageTimeout(0, ZYM_WM_USER, 0, 0, 0, nullptr));
  zymHWND orphan = 0;
  std::thread([&] { orphan = zymCreateWindow(&Recorder::Proc, &rec); }).join();
  ASSERT_NE(0u, orphan);
  EXPECT_EQ(0, zymIsWindow(orphan));  // windows end with their thread
  EXPECT_EQ(0, zymSendMessageTimeout(orphan, ZYM_WM_USER, 0, 0, ZYM_INFINITE, nullptr));
  EXPECT_EQ(0, zymPostMessage(orphan, ZYM_WM_USER, 0, 0));
  EXPECT_TRUE(rec.Calls().empty());
}

// Thread A sends to B, whose procedure sends back to A while A waits.
TEST_F(RuntimeTest, ThreadsSendingToEachOtherDoNotDeadlock) {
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
  const auto calls = rec.Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(zymGetCurrentThreadId(), calls[0].thread);
}

TEST_F(RuntimeTest, TimerFiresOnItsOwnThreadsLoopUntilKilled) {
  Recorder remote;
  zymHWND w = 0;
  LoopThread owner([&] {
    w = zymCreateWindow(&Recorder::Proc, &remote);
    zymSetTimer(w, 5, 10);
  });
  // This thread only watches; the ticks are handled by the owner's loop.
  const uint64_t end = GetTickCount64() + kBoundMs;
  while (remote.Count(ZYM_WM_TIMER) < 2 && GetTickCount64() < end) Sleep(5);
  const auto calls = remote.Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(ZYM_WM_TIMER, calls[0].message);
  EXPECT_EQ(5u, calls[0].wParam);
  EXPECT_EQ(owner.Id(), calls[0].thread);
  EXPECT_EQ(0, zymKillTimer(w, 6));  // never started
  EXPECT_EQ(1, zymKillTimer(w, 5));
  EXPECT_EQ(0, zymKillTimer(w, 5));
}

TEST_F(RuntimeTest, TimerSetFromAnotherThreadTicksOnTheOwnersLoop) {
  Create();
  std::thread([&] { EXPECT_EQ(1, zymSetTimer(window, 9, 10)); }).join();
  EXPECT_TRUE(PumpUntil([&] { return rec.Count(ZYM_WM_TIMER) > 0; }));
  EXPECT_EQ(9u, rec.Calls()[0].wParam);
  EXPECT_EQ(zymGetCurrentThreadId(), rec.Calls()[0].thread);
  EXPECT_EQ(1, zymKillTimer(window, 9));
  EXPECT_EQ(0, zymSetTimer(0, 1, 10));
}

TEST_F(RuntimeTest, DestroyingAWindowFromAnotherThreadEndsItAtOnce) {
  for (void (*loop)() : {&RuntimeLoop, &SystemLoop}) {
    Recorder remote;
    SilentOwner owner(remote, loop);
    const zymHWND w = owner.Window();
    ASSERT_EQ(1, zymPostMessage(w, ZYM_WM_USER + 1, 0, 0));
    ASSERT_EQ(1, zymSetTimer(w, 1, 10));
    EXPECT_EQ(1, zymDestroyWindow(w));
    EXPECT_EQ(0, zymDestroyWindow(w));
    EXPECT_EQ(0, zymIsWindow(w));
    EXPECT_EQ(0u, zymGetWindowThreadId(w));
    EXPECT_EQ(0, zymPostMessage(w, ZYM_WM_USER + 2, 0, 0));
    EXPECT_EQ(0, zymSendMessageTimeout(w, ZYM_WM_USER + 3, 0, 0, 10, nullptr));
    EXPECT_EQ(0, zymSetTimer(w, 2, 10));
    // The system window goes once its owner looks at its queue, whichever
    // loop it runs; what was posted to it before never reaches its procedure.
    owner.LetGo();
    const uint64_t end = GetTickCount64() + kBoundMs;
    while (IsWindow(reinterpret_cast<HWND>(w)) && GetTickCount64() < end) Sleep(5);
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(w)));
    EXPECT_TRUE(remote.Calls().empty());
  }
}

TEST_F(RuntimeTest, DestroyingAWindowDropsItsMessagesAndTimers) {
  Create();
  zymSetTimer(window, 1, 10);
  zymPostMessage(window, ZYM_WM_USER, 0, 0);
  EXPECT_EQ(1, zymDestroyWindow(window));
  EXPECT_EQ(0, zymDestroyWindow(window));
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(window)));
  window = 0;
  Sleep(30);  // the timer would be due by now
  for (const zymMSG& m : Pump()) EXPECT_NE(ZYM_WM_USER, m.message);
  EXPECT_TRUE(rec.Calls().empty());
}

TEST_F(RuntimeTest, ThreadMessagesHaveNoWindowAndAreNotDispatched) {
  Create();
  EXPECT_EQ(1, zymPostThreadMessage(zymGetCurrentThreadId(), ZYM_WM_USER + 5, 3, 4));
  zymMSG m{};
  ASSERT_EQ(1, zymPeekMessage(&m, 0));  // looked at, left in place
  ASSERT_EQ(1, zymGetMessage(&m));
  EXPECT_EQ(0u, m.window);
  EXPECT_EQ(ZYM_WM_USER + 5, m.message);
  EXPECT_EQ(3u, m.wParam);
  EXPECT_EQ(4, m.lParam);
  EXPECT_EQ(0, zymDispatchMessage(&m));
  EXPECT_EQ(0, zymPeekMessage(&m, 1));
  EXPECT_TRUE(rec.Calls().empty());
}

TEST_F(RuntimeTest, OnlyTheOwnerThreadDispatchesToAWindow) {
  Create();
  const zymMSG m{window, ZYM_WM_USER, 0, 0};
  zymLRESULT elsewhere = -1;
  std::thread([&] { elsewhere = zymDispatchMessage(&m); }).join();
  EXPECT_EQ(0, elsewhere);
  EXPECT_TRUE(rec.Calls().empty());
  rec.answer = 3;
  EXPECT_EQ(3, zymDispatchMessage(&m));
}

TEST_F(RuntimeTest, RunMessageLoopEndsWithTheQuitCodeAfterThePostedMessages) {
  Create();
  zymPostMessage(window, ZYM_WM_USER + 1, 0, 0);
  zymPostQuitMessage(7);
  EXPECT_EQ(7, zymRunMessageLoop());
  EXPECT_EQ(1u, rec.Count(ZYM_WM_USER + 1));
}

TEST_F(RuntimeTest, WaitMessageSeesPostsAndEndsAtItsLimit) {
  EXPECT_EQ(0, zymWaitMessage(20));
  Create();
  std::thread([&] { zymPostMessage(window, ZYM_WM_USER, 0, 0); }).join();
  EXPECT_EQ(1, zymWaitMessage(ZYM_INFINITE));
  EXPECT_EQ(1, zymWaitMessage(0));  // still there: a wait takes nothing
  EXPECT_EQ(1u, Pump().size());
}

TEST_F(RuntimeTest, WaitMessageEndsWhenASentMessageWasHandled) {
  Create();
  auto sender = std::async(std::launch::async, [&] { return zymSendMessageTimeout(window, ZYM_WM_USER, 0, 0, ZYM_INFINITE, nullptr); });
  EXPECT_TRUE(PumpUntil([&] { return rec.Count(ZYM_WM_USER) == 1; }));
  EXPECT_EQ(1, sender.get());
}

TEST(RuntimeStrings, AreSystemStringsWithTheirLengthBeforeThem) {
  const zymWideChar text[] = {'D', 'N', 'P', 0};
  zymBSTR s = zymSysAllocStringLen(text, 3);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(3u, zymSysStringLen(s));
  EXPECT_EQ(3u, SysStringLen(reinterpret_cast<BSTR>(s)));
  EXPECT_EQ(6u, reinterpret_cast<const uint32_t*>(s)[-1]);
  EXPECT_EQ(0, s[3]);
  SysFreeString(reinterpret_cast<BSTR>(s));  // one allocator with the system's

  zymBSTR blank = zymSysAllocStringLen(nullptr, 4);
  ASSERT_NE(nullptr, blank);
  for (uint32_t i = 0; i <= 4; ++i) EXPECT_EQ(0, blank[i]);
  zymSysFreeString(blank);
  EXPECT_EQ(0u, zymSysStringLen(nullptr));
  zymSysFreeString(nullptr);
  EXPECT_EQ(nullptr, zymSysAllocStringLen(nullptr, 0x40000000u));
}

uint64_t FixedTick() { return 1234; }

TEST(RuntimeTicks, FollowTheSystemTickUntilReplaced) {
  const uint64_t before = GetTickCount64();
  const uint64_t tick = zymGetTick64();
  EXPECT_LE(before, tick);
  EXPECT_LE(tick, GetTickCount64());
  zymSetTickSource(&FixedTick);
  EXPECT_EQ(1234u, zymGetTick64());
  zymSetTickSource(nullptr);
  EXPECT_LE(before, zymGetTick64());
}

}  // namespace

// The thread-bound timer component and the message pump, on a fake tick.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/zymTimerEx.h"
#include "tests/runtime/FakeTick.h"
#include "tests/runtime/LoopThread.h"

namespace zym {
namespace {

using test::FakeTick;
using test::LoopThread;

// Counts handler calls and keeps the id of the thread that made the last one; both are atomic
// because in the LoopThread tests the handler runs on the owner thread while the test thread polls
// them.
struct TickCounter {
  std::atomic<int> ticks{0};
  std::atomic<uint32_t> thread{0};
  // The event captures this, so the counter must outlive every timer still holding one of these
  // handlers; each call gives a new event bound to the same two counters.
  TNotifyEvent Handler() {
    return TNotifyEvent([this](TObject*) {
      thread = CurrentThreadId();
      ++ticks;
    });
  }
};

class TimerExTest : public ::testing::Test {
 protected:
  // Drains whatever earlier tests left queued on this thread, so no stray message becomes a tick
  // counted here.
  void SetUp() override { ProcessMessages(); }
  // The timer is deleted before the pump, so whatever its destruction leaves queued on this thread
  // is drained now and not in the next test.
  void TearDown() override {
    delete timer;
    ProcessMessages();
  }
  // Moves the tick on and lets this thread's messages through.
  int TicksAfter(uint32_t ms) {
    // Counts only the ticks delivered by this pump; e.g. with 3 ticks before, advancing 1000 ms
    // and handling one timer message returns 1.
    const int before = counter.ticks;
    tick.Advance(ms);
    ProcessMessages();
    return counter.ticks - before;
  }

  FakeTick tick;
  TickCounter counter;
  TzymTimerEx* timer = nullptr;
};

// With no handler no system timer runs, so 5000 ms give nothing; the interval is counted from
// SetOnTimer: 999 ms give 0, one more gives 1, another 1000 give exactly 1.
TEST_F(TimerExTest, StartsWithDefaultsAndNoSystemTimerUntilOnTimerIsSet) {
  timer = new TzymTimerEx(nullptr);
  EXPECT_TRUE(timer->Enabled());
  EXPECT_EQ(1000u, timer->Interval());
  EXPECT_EQ(CurrentThreadId(), timer->OwnerThread());
  EXPECT_EQ(0, TicksAfter(5000));
  timer->SetOnTimer(counter.Handler());
  EXPECT_EQ(0, TicksAfter(999));
  EXPECT_EQ(1, TicksAfter(1));
  EXPECT_EQ(1, TicksAfter(1000));
}

// Interval 0 stops the ticks although Enabled stays true; a new non-zero interval restarts them,
// and disabling stops them again.
TEST_F(TimerExTest, IntervalZeroStopsTheTicksAndANewIntervalRestartsThem) {
  timer = new TzymTimerEx(nullptr);
  timer->SetOnTimer(counter.Handler());
  timer->SetInterval(0);
  EXPECT_EQ(0, TicksAfter(10000));
  timer->SetInterval(500);
  EXPECT_EQ(1, TicksAfter(500));
  timer->SetEnabled(false);
  EXPECT_EQ(0, TicksAfter(10000));
}

// A write to Enabled from a thread other than the owner does not change the value at once: it is
// queued to the owner and applied in order when the owner pumps.
TEST_F(TimerExTest, EnabledWrittenFromAnotherThreadTakesEffectWhenTheOwnerPumps) {
  timer = new TzymTimerEx(nullptr);
  timer->SetInterval(100);
  timer->SetOnTimer(counter.Handler());
  std::thread([&] { timer->SetEnabled(false); }).join();
  EXPECT_TRUE(timer->Enabled());
  // Both messages are due in the same pump, and the queued hand-over is handled first, so the
  // timer is already off when the tick would come.
  EXPECT_EQ(0, TicksAfter(100));  // the hand-over is queued before the tick
  EXPECT_FALSE(timer->Enabled());
  EXPECT_EQ(0, TicksAfter(1000));
  // Both writes are queued and applied in order, so only the last one, true, is seen after the
  // pump.
  std::thread([&] {
    timer->SetEnabled(false);
    timer->SetEnabled(true);  // a later write overrides an earlier one
  }).join();
  EXPECT_FALSE(timer->Enabled());
  ProcessMessages();
  EXPECT_TRUE(timer->Enabled());
  EXPECT_EQ(1, TicksAfter(100));
}

// LoopThread creates the timer on its own thread and pumps there; the test moves the fake tick on
// until three ticks have arrived and checks they ran on that thread.
TEST_F(TimerExTest, TicksRunOnTheOwnerThread) {
  LoopThread owner([&] {
    timer = new TzymTimerEx(nullptr);
    timer->SetInterval(50);
    timer->SetOnTimer(counter.Handler());
  });
  while (counter.ticks < 3) {
    tick.Advance(50);
    std::this_thread::yield();
  }
  EXPECT_EQ(owner.Id(), counter.thread.load());
  EXPECT_NE(CurrentThreadId(), counter.thread.load());
  std::thread([&] { timer->SetEnabled(false); }).join();
  owner.Stop();
  delete std::exchange(timer, nullptr);  // owner gone: nothing to wait for
}

TEST_F(TimerExTest, DestroyedFromAnotherThreadWhileTheOwnerPumps) {
  LoopThread owner([&] {
    timer = new TzymTimerEx(nullptr);
    timer->SetInterval(50);
    timer->SetOnTimer(counter.Handler());
  });
  // The handle is taken before deletion because afterwards only the window, not the timer, can
  // still be asked about.
  const WindowHandle window = timer->Handle();
  // Every tick read moves time by 1, so elapsed time counts reads: under 5000 means the owner
  // answered the destroy request and no wait ran out.
  tick.StepOnEveryRead(1);  // a send that is not answered would take 5000 reads
  const uint64_t before = tick.Now();
  delete std::exchange(timer, nullptr);
  EXPECT_LT(tick.Now() - before, 5000u);
  EXPECT_EQ(0, zymIsWindow(window));
}

// The owner thread never pumps until released, so the destructor must give up waiting; with 100 ms
// per tick read it still waits at least twice kDestroyWaitMs before it does.
TEST_F(TimerExTest, DestructionGivesUpOnAnOwnerThatDoesNotPump) {
  std::promise<void> release;
  std::promise<TzymTimerEx*> created;
  std::thread owner([&] {
    auto* t = new TzymTimerEx(nullptr);
    t->SetOnTimer(counter.Handler());
    created.set_value(t);
    release.get_future().wait();
    ProcessMessages();  // nothing of the destroyed timer may reach it now
  });
  timer = created.get_future().get();
  const WindowHandle window = timer->Handle();
  tick.StepOnEveryRead(100);
  const uint64_t before = tick.Now();
  delete std::exchange(timer, nullptr);
  EXPECT_GE(tick.Now() - before, 2 * TzymTimerEx::kDestroyWaitMs);
  EXPECT_EQ(0, zymIsWindow(window));
  release.set_value();
  owner.join();
  // After release the owner pumps, yet no tick of the destroyed timer reaches the handler.
  EXPECT_EQ(0, counter.ticks.load());
}

// Hold the last title and text passed to the application error handler.
std::string g_errorTitle, g_errorText;
void CatchError(const std::string& title, const std::string& text) {
  g_errorTitle = title;
  g_errorText = text;
}

// The handler throws on every tick; the error is passed to the error handler with the title, the
// exception class name and its message, and the next interval still ticks.
TEST_F(TimerExTest, ErrorInOnTimerIsReportedAndTheTimerKeepsRunning) {
  const auto previous = SetApplicationErrorHandler(&CatchError);
  timer = new TzymTimerEx(nullptr);
  timer->SetInterval(10);
  timer->SetOnTimer(TNotifyEvent([&](TObject*) {
    ++counter.ticks;
    throw EListError("List index out of bounds (3)");
  }));
  EXPECT_EQ(1, TicksAfter(10));
  EXPECT_EQ("Application Error", g_errorTitle);
  EXPECT_NE(std::string::npos, g_errorText.find("EListError"));
  EXPECT_NE(std::string::npos, g_errorText.find("List index out of bounds (3)"));
  EXPECT_EQ(1, TicksAfter(10));
  SetApplicationErrorHandler(previous);
}

// Without a window the timer cannot be started, so setting a handler raises EOutOfResources.
TEST_F(TimerExTest, StartingWithoutAWindowIsRefused) {
  timer = new TzymTimerEx(nullptr);
  timer->ReleaseHandle();
  EXPECT_EQ(0u, timer->Handle());
  try {
    timer->SetOnTimer(counter.Handler());
    FAIL() << "no error";
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ("Not enough timers available", e.what());
  }
}

// FreeTimer sets the pointer to null and destroys the window; a second call on the null pointer
// does nothing, and no tick follows.
TEST_F(TimerExTest, FreeTimerStopsDestroysAndClears) {
  timer = new TzymTimerEx(nullptr);
  timer->SetOnTimer(counter.Handler());
  const WindowHandle window = timer->Handle();
  FreeTimer(timer);
  EXPECT_EQ(nullptr, timer);
  EXPECT_EQ(0, zymIsWindow(window));
  FreeTimer(timer);  // empty: nothing happens
  EXPECT_EQ(0, TicksAfter(5000));
}

// ---- Handler lifetime --------------------------------------------------------

// A handler that reads what it captured after the action it takes: the read
// fails (under the address sanitizer) when the action destroyed the handler.
TNotifyEvent CapturingHandler(std::function<void()> action, std::string& seen) {
  const std::string captured(64, 'h');  // on the heap, not inside the handler
  // The string is copied into the lambda, so reading it after the action reads storage owned by
  // the handler itself.
  return TNotifyEvent([action, captured, &seen](TObject*) {
    action();
    seen = captured;
  });
}

// The handler runs an action on its own timer from inside the tick, then reads its captured
// string; each case also states whether timer and window survive and how many ticks a replacement
// handler gets in the next interval.
TEST_F(TimerExTest, ATickOutlivesWhatItsHandlerDoesToTheTimer) {
  struct Case {
    const char* name;
    void (*act)(TzymTimerEx*& timer, TickCounter& next);
    bool timerLives;
    int nextTicks;  // of the handler put in place by the action
  };
  const Case cases[] = {
      {"FreeTimer", [](TzymTimerEx*& t, TickCounter&) { FreeTimer(t); }, false, 0},
      {"delete", [](TzymTimerEx*& t, TickCounter&) { delete std::exchange(t, nullptr); }, false, 0},
      {"replace", [](TzymTimerEx*& t, TickCounter& next) { t->SetOnTimer(next.Handler()); }, true, 1},
      {"clear", [](TzymTimerEx*& t, TickCounter&) { t->SetOnTimer(TNotifyEvent()); }, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TickCounter next;
    std::string seen;
    timer = new TzymTimerEx(nullptr);
    timer->SetInterval(10);
    const WindowHandle window = timer->Handle();
    // The action gets the fixture's pointer by reference, so FreeTimer and delete leave it null
    // and the later delete does nothing.
    timer->SetOnTimer(CapturingHandler([&] { c.act(timer, next); }, seen));
    tick.Advance(10);
    ProcessMessages();
    EXPECT_EQ(std::string(64, 'h'), seen);
    EXPECT_EQ(c.timerLives, timer != nullptr);
    EXPECT_EQ(c.timerLives, zymIsWindow(window) != 0);
    tick.Advance(10);
    ProcessMessages();
    EXPECT_EQ(c.nextTicks, next.ticks.load());
    delete std::exchange(timer, nullptr);
  }
}

// Another thread frees, clears or replaces the handler while the owner is held inside that
// handler's tick; the handler must stay alive until the tick returns.
TEST_F(TimerExTest, ATickOutlivesWhatAnotherThreadDoesToTheTimer) {
  struct Case {
    const char* name;
    void (*act)(TzymTimerEx*& timer);
  };
  const Case cases[] = {
      {"FreeTimer", [](TzymTimerEx*& t) { FreeTimer(t); }},
      {"clear", [](TzymTimerEx*& t) { t->SetOnTimer(TNotifyEvent()); }},
      {"replace", [](TzymTimerEx*& t) { t->SetOnTimer(TNotifyEvent([](TObject*) {})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string seen;
    std::atomic<bool> inTick{false};
    std::latch release(1);
    LoopThread owner([&] {
      timer = new TzymTimerEx(nullptr);
      timer->SetInterval(50);
      timer->SetOnTimer(CapturingHandler(
          [&] {
            inTick = true;
            release.wait();  // held in the tick until the other thread has acted
          },
          seen));
    });
    // Advance the tick until the owner has entered the handler.
    while (!inTick) {
      tick.Advance(50);
      std::this_thread::yield();
    }
    // Kept because FreeTimer sets timer to null, yet the loop below still polls this object's
    // OnTimer.
    TzymTimerEx* const target = timer;
    std::atomic<bool> acted{false};
    std::thread other([&] {
      c.act(timer);
      acted = true;
    });
    // Each action takes the handler out before it waits for anything.
    if (std::string(c.name) == "replace") {
      while (!acted) std::this_thread::yield();
    } else {
      while (target->OnTimer()) std::this_thread::yield();
    }
    // The tick is let go only after the handler has been taken out, so its read of the captured
    // string happens after removal.
    release.count_down();
    other.join();
    owner.Stop();
    EXPECT_EQ(std::string(64, 'h'), seen);
    delete std::exchange(timer, nullptr);
  }
}

// The owning component destroys the timer and its window; OwnerThread is a read-only property.
TEST_F(TimerExTest, IsAComponentWithPublishedProperties) {
  auto* owner = new TComponent(nullptr);
  auto* t = new TzymTimerEx(owner);
  const TPropInfo* interval = t->FindProperty("interval");
  ASSERT_NE(nullptr, interval);
  interval->SetValue(*t, Variant::FromInt32(250));
  EXPECT_EQ(250u, t->Interval());
  ASSERT_NE(nullptr, t->FindProperty("OwnerThread"));
  EXPECT_FALSE(t->FindProperty("OwnerThread")->Writable());
  const WindowHandle window = t->Handle();
  delete owner;  // destroys what it owns
  EXPECT_EQ(0, zymIsWindow(window));
}

// ---- ProcessMessages ---------------------------------------------------------

class ProcessMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { ProcessMessages(); }
  // The window is destroyed first, then the queue is emptied without dispatching, so nothing is
  // left for a window that no longer exists.
  void TearDown() override {
    window.Destroy();
    Message m;
    while (TakeMessage(m)) {
    }
  }
  // Message i carries wParam i, so any count below 100 never reaches the throwing value 99.
  void Post(int n) {
    for (int i = 0; i < n; ++i) PostMessageTo(window.Handle(), kUserMessage, static_cast<uintptr_t>(i), 0);
  }

  int handled = 0;
  // Counts every message it gets and throws for wParam 99.
  HiddenWindow window{[this](uint32_t, uintptr_t wParam, intptr_t) -> intptr_t {
    ++handled;
    if (wParam == 99) throw std::runtime_error("handler failed");
    return 0;
  }};
};

// The pump stops at the quit message and posts it again with its code; the message posted after
// the quit stays unhandled.
TEST_F(ProcessMessagesTest, StopsAtQuitAndPostsItAgain) {
  Post(3);
  PostQuit(5);
  Post(1);  // after the quit: not reached
  ProcessMessages();
  EXPECT_EQ(4, handled);  // posted messages come before the quit message
  Message m;
  ASSERT_TRUE(TakeMessage(m));
  EXPECT_EQ(kQuitMessage, m.message);
  EXPECT_EQ(5u, m.wParam);
}

// A limit of 10 handles exactly 10; 0 means no limit, so the other 15 follow.
TEST_F(ProcessMessagesTest, StopsAfterMaxCount) {
  Post(25);
  ProcessMessages(10);
  EXPECT_EQ(10, handled);
  ProcessMessages(0);
  EXPECT_EQ(25, handled);
}

// The throwing message is counted but its error does not escape; the message sent to the thread,
// with no window, is dropped, so 2 are handled and the queue ends empty.
TEST_F(ProcessMessagesTest, SwallowsErrorsOfHandlersAndDropsThreadMessages) {
  PostMessageTo(window.Handle(), kUserMessage, 99, 0);
  zymPostThreadMessage(CurrentThreadId(), kUserMessage, 0, 0);
  Post(1);
  ProcessMessages();
  EXPECT_EQ(2, handled);
  Message m;
  EXPECT_FALSE(TakeMessage(m));
}

// Outside ProcessMessages, dispatching a message passes on the handler's exception.
TEST_F(ProcessMessagesTest, DispatchRaisesWhatTheHandlerRaised) {
  PostMessageTo(window.Handle(), kUserMessage, 99, 0);
  Message m;
  ASSERT_TRUE(TakeMessage(m));
  EXPECT_THROW(DispatchMessageTo(m), std::runtime_error);
}

}  // namespace
}  // namespace zym

/*
 * Implements the timer, publishes its properties to the class registry and provides the error
 * reporter and the message pump. Enabled changes from other threads travel as messages to the
 * owner thread's hidden window, so only that thread starts or stops the system timer. Each tick
 * runs on a shared reference to the handler taken under a mutex. Errors that escape a tick go to a
 * replaceable, atomically swapped reporter, and ProcessMessages lets a waiting thread deliver its
 * pending messages.
 */
#include "common/zymTimerEx.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "base/zymExceptions.h"
#include "base/zymFormat.h"
#include "platform/Modules.h"
#include "classes/ClassRegistry.h"

namespace zym {

// ---- Timer ------------------------------------------------------------------

const TClassInfo& TzymTimerEx::StaticClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo c("TzymTimerEx", &TComponent::StaticClassInfo(),
                 [](TComponent* owner) { return new TzymTimerEx(owner); });
    c.AddProperty("Enabled", tkEnumeration)
        .Enumeration(BooleanIdentifiers())
        .Access([](const TObject& o) { return Variant::FromInt32(static_cast<const TzymTimerEx&>(o).Enabled()); },
                [](TObject& o, const Variant& v) { static_cast<TzymTimerEx&>(o).SetEnabled(v.ToInt32() != 0); })
        .Default(1);
    c.AddProperty("Interval", tkInteger)
        .Access([](const TObject& o) { return Variant::FromUInt32(static_cast<const TzymTimerEx&>(o).Interval()); },
                [](TObject& o, const Variant& v) {
                  static_cast<TzymTimerEx&>(o).SetInterval(static_cast<uint32_t>(v.ToInt64()));
                })
        .Default(1000);
    // Read-only and not stored, since the owner thread is fixed when the object is built.
    c.AddProperty("OwnerThread", tkInteger)
        .Access([](const TObject& o) { return Variant::FromUInt32(static_cast<const TzymTimerEx&>(o).OwnerThread()); })
        .NotStored();
    c.AddProperty("OnTimer", tkMethod)
        .MethodAccess([](const TObject& o) { return static_cast<const TzymTimerEx&>(o).OnTimer(); },
                      [](TObject& o, const TNotifyEvent& e) { static_cast<TzymTimerEx&>(o).SetOnTimer(e); });
    return c;
  }();
  return info;
}
// The comma expression runs the registration during static initialisation and keeps true as a
// dummy value.
[[maybe_unused]] static const bool registered = (RegisterClass(TzymTimerEx::StaticClassInfo()), true);

TzymTimerEx::TzymTimerEx(TComponent* owner)
    : TComponent(owner),
      FOwnerThread(CurrentThreadId()),
      FWindow([this](uint32_t message, uintptr_t wParam, intptr_t) { return HandleMessage(message, wParam); }) {}

// The owner thread may be about to tick, so it is first asked to stop and,
// once it has, to destroy the window; a thread that does not answer in time
// is left behind, but its window is destroyed here all the same so that no
// later message of it can reach this object.
TzymTimerEx::~TzymTimerEx() {
  if (FWindow.Handle() != 0 && !InOwnerThread())
    SendMessageWithTimeout(FWindow.Handle(), kSetEnabledMessage, 0, 0, kDestroyWaitMs);
  // With no handler left, a tick that still slips through finds nothing to run.
  SetHandler(nullptr);
  // Also makes HandleMessage ignore queued timer messages, since it checks Enabled.
  FEnabled.store(false, std::memory_order_release);
  StopSystemTimer(FWindow.Handle(), kSystemTimerId);
  if (FWindow.Handle() != 0 && !InOwnerThread())
    SendMessageWithTimeout(FWindow.Handle(), kReleaseWindowMessage, 0, 0, kDestroyWaitMs);
  ReleaseHandle();
}

bool TzymTimerEx::InOwnerThread() const { return CurrentThreadId() == FOwnerThread; }

void TzymTimerEx::SetEnabled(bool value) {
  if (!InOwnerThread() && FWindow.Handle() != 0) {
    // Returns at once, and Enabled keeps its old value until the owner thread pumps. Once the
    // window is gone, the value is set directly instead.
    PostMessageTo(FWindow.Handle(), kSetEnabledMessage, value ? 1 : 0, 0);
    return;
  }
  // Skipping an unchanged value avoids restarting the system timer.
  if (value == Enabled()) return;
  FEnabled.store(value, std::memory_order_release);
  UpdateTimer();
}

void TzymTimerEx::SetInterval(uint32_t value) {
  if (value == Interval()) return;
  // UpdateTimer stops and restarts the system timer, so a new interval is counted from now.
  FInterval.store(value, std::memory_order_relaxed);
  UpdateTimer();
}

TzymTimerEx::HandlerRef TzymTimerEx::CurrentHandler() const {
  std::lock_guard<std::mutex> g(FHandlerLock);
  // The caller gets its own reference, which stays valid after the lock is released.
  return FOnTimer;
}

// The old handler is released outside the lock: a tick may still hold it.
void TzymTimerEx::SetHandler(HandlerRef handler) {
  std::lock_guard<std::mutex> g(FHandlerLock);
  // After the swap the old handler sits in the parameter, which is destroyed after the guard has
  // unlocked.
  FOnTimer.swap(handler);
}

TNotifyEvent TzymTimerEx::OnTimer() const {
  const HandlerRef h = CurrentHandler();
  return h ? *h : TNotifyEvent();
}

void TzymTimerEx::SetOnTimer(const TNotifyEvent& handler) {
  // An empty event is stored as null, so CurrentHandler tests false and UpdateTimer leaves the
  // timer stopped.
  SetHandler(handler ? std::make_shared<const TNotifyEvent>(handler) : nullptr);
  UpdateTimer();
}

void TzymTimerEx::UpdateTimer() {
  // Always stops first, so any change of property restarts or ends the ticks cleanly.
  StopSystemTimer(FWindow.Handle(), kSystemTimerId);
  const uint32_t interval = Interval();
  if (interval == 0 || !Enabled() || !CurrentHandler()) return;
  if (!StartSystemTimer(FWindow.Handle(), kSystemTimerId, interval))
    throw EOutOfResources("Not enough timers available");
}

void TzymTimerEx::ReleaseHandle() { FWindow.Destroy(); }

// Nothing of this object is touched once the handler has returned: the
// handler may have freed the timer.
void TzymTimerEx::Timer() {
  // The local reference keeps the handler alive even if it clears OnTimer or frees this timer.
  if (const HandlerRef handler = CurrentHandler()) (*handler)(this);
}

void TzymTimerEx::TimerGuarded() {
  // Catching here keeps an error out of message dispatch, so the timer keeps running.
  try {
    Timer();
  } catch (const std::exception& e) {
    ShowApplicationError(&e);
  } catch (...) {
    ShowApplicationError(nullptr);
  }
}

intptr_t TzymTimerEx::HandleMessage(uint32_t message, uintptr_t wParam) {
  switch (message) {
    case kTimerMessage:
      // The Enabled check drops ticks that were queued before the timer was switched off.
      if (wParam == kSystemTimerId && Enabled()) TimerGuarded();
      break;
    case kSetEnabledMessage:
      // Only wParam 1 enables; the destructor sends 0 to disable.
      SetEnabled(wParam == 1);
      break;
    case kReleaseWindowMessage:
      ReleaseHandle();
      break;
    default:
      break;
  }
  return 0;
}

void FreeTimer(TzymTimerEx*& timer) {
  if (timer == nullptr) return;
  TzymTimerEx* t = timer;
  // The variable is cleared before destruction, so the caller never sees it pointing at a timer
  // that is being destroyed.
  timer = nullptr;
  try {
    t->SetEnabled(false);
  } catch (...) {
  }
  try {
    t->SetOnTimer(TNotifyEvent());
  } catch (...) {
  }
  delete t;
}

// ---- Application error ------------------------------------------------------

namespace {

void WriteToStandardError(const std::string& title, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

// Atomic, so the handler may be replaced from any thread while ticks report errors.
std::atomic<TApplicationErrorHandler> g_errorHandler{&WriteToStandardError};

std::string ThisModuleName() {
  static const char anchor = 0;
  // The address of a static inside this module identifies the module file; only the part after the
  // last '/' is kept.
  const std::string path = GetModuleFileName(ModuleOfAddress(&anchor));
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TApplicationErrorHandler SetApplicationErrorHandler(TApplicationErrorHandler handler) {
  return g_errorHandler.exchange(handler != nullptr ? handler : &WriteToStandardError);
}

void ShowApplicationError(const std::exception* error) noexcept {
  try {
    const auto* own = dynamic_cast<const EzymError*>(error);
    // Class names come only from EzymError types; other exceptions show as "Exception", and a null
    // error shows an empty message.
    const char* className = own != nullptr ? own->ClassName() : "Exception";
    const char* message = error != nullptr ? error->what() : "";
    g_errorHandler.load()("Application Error",
                          Format("Exception %s in module %s.\n%s", className, ThisModuleName().c_str(), message));
  } catch (...) {
  }
}

// ---- Pump -------------------------------------------------------------------

void ProcessMessages(uint32_t maxCount) {
  uint32_t count = 0;
  Message message;
  while (TakeMessage(message)) {
    if (message.message == kQuitMessage) {
      // Posting the quit again lets the thread's own loop still see it and end.
      PostQuit(static_cast<int>(message.wParam));
      break;
    }
    if (message.window != 0) {
      try {
        DispatchMessageTo(message);
      } catch (...) {
      }
    }
    ++count;
    // Yields every tenth message, so a long queue does not monopolise the processor.
    if (count % 10 == 0) std::this_thread::yield();
    // For example, maxCount 5 stops after the fifth message, even if more are waiting.
    if (maxCount != 0 && count >= maxCount) break;
  }
}

}  // namespace zym

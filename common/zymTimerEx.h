#pragma once
// A timer whose ticks always run on the thread that created it, however many
// threads switch it on and off, and the pump with which a waiting thread lets
// its ticks and other messages through.
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "base/zymExceptions.h"
#include "common/zymTimeout.h"
#include "platform/Messages.h"
#include "classes/Component.h"

namespace zym {

// Ticks come to a hidden window of the creating thread, so that thread must
// pump messages (its message loop, or ProcessMessages while it waits). The
// timer runs only while Enabled, Interval is not 0 and OnTimer is set.
//
// A tick runs on its own reference to the handler, so replacing or clearing
// OnTimer, FreeTimer or deleting the timer, from inside the tick or from any
// other thread, never destroys a handler that is still running.
class TzymTimerEx : public TComponent {
 public:
  static constexpr uint32_t kSetEnabledMessage = 0x0810;    // wParam 1 = enable, else disable
  static constexpr uint32_t kReleaseWindowMessage = 0x0811;
  static constexpr uintptr_t kSystemTimerId = 1;
  static constexpr uint32_t kDestroyWaitMs = 5000;  // for the owner thread to answer

  explicit TzymTimerEx(TComponent* owner);
  ~TzymTimerEx() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  bool Enabled() const { return FEnabled.load(std::memory_order_acquire); }
  // The only property other threads may write. From another thread the new
  // value is handed to the owner thread and takes effect when that thread
  // pumps its messages; reading Enabled until then still gives the old value.
  void SetEnabled(bool value);
  uint32_t Interval() const { return FInterval.load(std::memory_order_relaxed); }
  void SetInterval(uint32_t value);  // owner thread; 0 stops the ticks
  uint32_t OwnerThread() const { return FOwnerThread; }
  TNotifyEvent OnTimer() const;
  void SetOnTimer(const TNotifyEvent& handler);  // any thread

  bool InOwnerThread() const;
  // The hidden window that receives the ticks; 0 once released.
  WindowHandle Handle() const { return FWindow.Handle(); }
  // Stops or starts the system timer to match the properties. Raises
  // EOutOfResources "Not enough timers available" when the system refuses.
  void UpdateTimer();
  // Destroys the hidden window (no ticks after this) and forgets it.
  void ReleaseHandle();

 protected:
  virtual void Timer();

 private:
  intptr_t HandleMessage(uint32_t message, uintptr_t wParam);
  void TimerGuarded();

  using HandlerRef = std::shared_ptr<const TNotifyEvent>;
  HandlerRef CurrentHandler() const;
  void SetHandler(HandlerRef handler);

  std::atomic<bool> FEnabled{true};
  std::atomic<uint32_t> FInterval{1000};
  const uint32_t FOwnerThread;
  mutable std::mutex FHandlerLock;
  HandlerRef FOnTimer;   // guarded by FHandlerLock; null when not set
  HiddenWindow FWindow;  // last: its handler uses the fields above
};

// Switches the timer off, unhooks its handler (ignoring errors of either),
// destroys it and clears the variable. Nothing happens for an empty variable.
void FreeTimer(TzymTimerEx*& timer);

// Errors that escape a timer's handler are shown to the user as an
// "Application Error" and the timer keeps running. On POSIX there is no
// message box: the default handler writes title and text to the standard
// error output; a host or a test may put its own handler in place.
using TApplicationErrorHandler = void (*)(const std::string& title, const std::string& text);
// Returns the handler in place before; nullptr restores the default.
TApplicationErrorHandler SetApplicationErrorHandler(TApplicationErrorHandler handler);
void ShowApplicationError(const std::exception* error) noexcept;

// Handles the calling thread's pending messages without waiting: stops when
// none is left, after maxCount messages (0 = no limit), or at a quit message,
// which it posts again so that the thread's own loop still ends. Messages
// without a window are dropped; errors raised while dispatching are ignored.
void ProcessMessages(uint32_t maxCount = 0);

}  // namespace zym

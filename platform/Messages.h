#pragma once
// Hidden windows, messages and timers as the plug-in uses them. A window
// belongs to the thread that created it; its handler only ever runs there,
// when that thread pumps its messages.
#include <atomic>
#include <cstdint>
#include <functional>

namespace zym {

using WindowHandle = uintptr_t;  // 0 = no window

constexpr uint32_t kQuitMessage = 0x0012;
constexpr uint32_t kTimerMessage = 0x0113;
constexpr uint32_t kUserMessage = 0x0400;

struct Message {
  WindowHandle window = 0;  // 0 for a thread message or the quit message
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

uint32_t CurrentThreadId();

// A hidden window on the calling thread whose messages go to a handler. An
// error raised by the handler comes out of DispatchMessageTo on that thread;
// while the handler answers a sent message, the error is dropped and the
// sender gets 0.
class HiddenWindow {
 public:
  using Handler = std::function<intptr_t(uint32_t message, uintptr_t wParam, intptr_t lParam)>;

  explicit HiddenWindow(Handler handler);
  ~HiddenWindow();
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;

  WindowHandle Handle() const { return handle_.load(std::memory_order_acquire); }
  // Destroys the window (from any thread); its timers and queued messages go
  // with it. The handler object lives on until this object is destroyed.
  void Destroy();

 private:
  static intptr_t Procedure(WindowHandle window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam, void* self);
  Handler handler_;
  std::atomic<WindowHandle> handle_;
};

bool PostMessageTo(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Runs the window's handler on its thread and waits at most timeoutMs on the
// shared tick; false when the window is gone or the time ran out.
bool SendMessageWithTimeout(WindowHandle window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam, uint32_t timeoutMs, intptr_t* result = nullptr);
// Starts or restarts a system timer of a window; false when the system refuses.
bool StartSystemTimer(WindowHandle window, uintptr_t timerId, uint32_t intervalMs);
void StopSystemTimer(WindowHandle window, uintptr_t timerId);

// The calling thread's queue: takes the next message without waiting.
bool TakeMessage(Message& message);
// Hands a taken message to its window's handler; rethrows what the handler raised.
intptr_t DispatchMessageTo(const Message& message);
void PostQuit(int exitCode);

}  // namespace zym

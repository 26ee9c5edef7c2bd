// The window and message facility over the platform runtime's C interface
// (zymplatform.h), so that a host and the plug-in pump the same queues: on
// POSIX the shared runtime library's windows, on Windows the system's.
#include "platform/Messages.h"

#include <exception>
#include <utility>

#include "zymplatform.h"

namespace zym {

namespace {

// An error raised by a handler waits here while it travels back through the
// runtime's C functions, which it must not cross.
thread_local std::exception_ptr t_handlerError;

zymMSG ToRuntime(const Message& m) { return zymMSG{m.window, m.message, m.wParam, m.lParam}; }

}  // namespace

uint32_t CurrentThreadId() { return zymGetCurrentThreadId(); }

HiddenWindow::HiddenWindow(Handler handler)
    : handler_(std::move(handler)), handle_(zymCreateWindow(&HiddenWindow::Procedure, this)) {}

HiddenWindow::~HiddenWindow() { Destroy(); }

void HiddenWindow::Destroy() {
  const WindowHandle handle = handle_.exchange(0, std::memory_order_acq_rel);
  if (handle != 0) zymDestroyWindow(handle);
}

intptr_t HiddenWindow::Procedure(WindowHandle, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                 void* self) {
  try {
    return static_cast<HiddenWindow*>(self)->handler_(message, wParam, lParam);
  } catch (...) {
    t_handlerError = std::current_exception();
    return 0;
  }
}

bool PostMessageTo(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return zymPostMessage(window, message, wParam, lParam) != 0;
}

bool SendMessageWithTimeout(WindowHandle window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam, uint32_t timeoutMs, intptr_t* result) {
  zymLRESULT r = 0;
  const bool ok = zymSendMessageTimeout(window, message, wParam, lParam, timeoutMs, &r) != 0;
  if (ok && result != nullptr) *result = r;
  return ok;
}

bool StartSystemTimer(WindowHandle window, uintptr_t timerId, uint32_t intervalMs) {
  return zymSetTimer(window, timerId, intervalMs) != 0;
}

void StopSystemTimer(WindowHandle window, uintptr_t timerId) { zymKillTimer(window, timerId); }

bool TakeMessage(Message& message) {
  zymMSG m{};
  const bool taken = zymPeekMessage(&m, 1) != 0;
  t_handlerError = nullptr;  // from messages sent to this thread, answered inside the peek
  if (taken) message = Message{m.window, m.message, m.wParam, m.lParam};
  return taken;
}

intptr_t DispatchMessageTo(const Message& message) {
  t_handlerError = nullptr;
  const zymMSG m = ToRuntime(message);
  const intptr_t result = zymDispatchMessage(&m);
  if (t_handlerError) std::rethrow_exception(std::exchange(t_handlerError, nullptr));
  return result;
}

void PostQuit(int exitCode) { zymPostQuitMessage(exitCode); }

}  // namespace zym

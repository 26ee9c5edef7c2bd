// Posting, sending, taking and dispatching messages of the calling thread,
// over the system's own queues.
#include <algorithm>

#include "platform/runtime/win32/HiddenWindows.h"

using namespace zymrt;

namespace {

zymMSG ToRuntime(const MSG& m) { return zymMSG{ToHandle(m.hwnd), m.message, m.wParam, static_cast<zymLPARAM>(m.lParam)}; }

// The next message that is handed out, skipping (and removing) those of
// windows being destroyed. The system handles messages sent to the thread's
// windows first.
bool TakeMessage(MSG& m, bool remove) {
  for (;;) {
    if (!PeekMessageW(&m, nullptr, 0, 0, remove ? PM_REMOVE : PM_NOREMOVE)) return false;
    if (DispositionOf(m) == Disposition::Keep) return true;
    if (!remove) {
      MSG again{};
      // The window still exists, so it can name the message to remove.
      if (!PeekMessageW(&again, m.hwnd, m.message, m.message, PM_REMOVE)) return true;
      m = again;
    }
    Discard(m);
  }
}

// Milliseconds left until deadline on the system's tick (UINT64_MAX: none).
DWORD Remaining(uint64_t deadline) {
  if (deadline == UINT64_MAX) return INFINITE;
  const uint64_t now = GetTickCount64();
  return now >= deadline ? 0 : static_cast<DWORD>(std::min<uint64_t>(deadline - now, INFINITE - 1));
}

bool SentMessagePending() { return (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0; }

}  // namespace

extern "C" int zymPostMessage(zymHWND window, uint32_t message, zymWPARAM wParam, zymLPARAM lParam) {
  const HWND w = ToHwnd(window);
  return IsLiveWindow(w) && PostMessageW(w, message, wParam, lParam) ? 1 : 0;
}

extern "C" int zymPostThreadMessage(uint32_t threadId, uint32_t message, zymWPARAM wParam,
                                    zymLPARAM lParam) {
  return PostThreadMessageW(threadId, message, wParam, lParam) ? 1 : 0;
}

extern "C" int zymSendMessageTimeout(zymHWND window, uint32_t message, zymWPARAM wParam,
                                     zymLPARAM lParam, uint32_t timeoutMs, zymLRESULT* result) {
  const HWND w = ToHwnd(window);
  if (!IsLiveWindow(w)) return 0;
  DWORD_PTR r = 0;
  // SMTO_NORMAL: messages sent to this thread meanwhile are handled, so two
  // threads sending to each other do not wait for each other forever. A
  // window of the calling thread has its procedure called directly.
  if (!SendMessageTimeoutW(w, message, wParam, lParam, SMTO_NORMAL, timeoutMs, &r)) return 0;
  if (result != nullptr) *result = static_cast<zymLRESULT>(r);
  return 1;
}

extern "C" void zymPostQuitMessage(int exitCode) { PostQuitMessage(exitCode); }

extern "C" int zymPeekMessage(zymMSG* msg, int remove) {
  MSG m{};
  if (!TakeMessage(m, remove != 0)) return 0;
  if (msg != nullptr) *msg = ToRuntime(m);
  return 1;
}

extern "C" int zymGetMessage(zymMSG* msg) {
  MSG m{};
  for (;;) {
    const BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got == -1) {
      // Cannot happen without a window filter; ending the caller's loop beats spinning in it.
      m = MSG{};
      m.message = WM_QUIT;
      break;
    }
    if (DispositionOf(m) == Disposition::Keep) break;
    Discard(m);
  }
  if (msg != nullptr) *msg = ToRuntime(m);
  return m.message == WM_QUIT ? 0 : 1;
}

extern "C" int zymWaitMessage(uint32_t timeoutMs) {
  const uint64_t deadline = timeoutMs == ZYM_INFINITE ? UINT64_MAX : GetTickCount64() + timeoutMs;
  MSG m{};
  for (;;) {
    // A message sent to the thread and handled here ends the wait as well.
    const bool handlesSent = SentMessagePending();
    if (TakeMessage(m, false) || handlesSent) return 1;
    const DWORD wait = Remaining(deadline);
    if (wait == 0) return 0;
    // Also wakes for messages that were already in the queue at the last look.
    if (MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_TIMEOUT)
      return TakeMessage(m, false) ? 1 : 0;
  }
}

extern "C" zymLRESULT zymDispatchMessage(const zymMSG* msg) {
  if (msg == nullptr || msg->window == 0) return 0;
  const HWND w = ToHwnd(msg->window);
  if (OwnerThread(w) != GetCurrentThreadId()) return 0;
  MSG m{};
  m.hwnd = w;
  m.message = msg->message;
  m.wParam = msg->wParam;
  m.lParam = msg->lParam;
  return DispatchMessageW(&m);
}

extern "C" int zymRunMessageLoop(void) {
  zymMSG msg{};
  while (zymGetMessage(&msg)) zymDispatchMessage(&msg);
  return static_cast<int>(msg.wParam);
}

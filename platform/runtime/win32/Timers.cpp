// System timers of windows: the system's own, on its real clock. A timer
// message goes to the window's owner thread, whichever thread set the timer.
#include <algorithm>

#include "platform/runtime/win32/HiddenWindows.h"

using namespace zymrt;

extern "C" int zymSetTimer(zymHWND window, uintptr_t timerId, uint32_t intervalMs) {
  const HWND w = ToHwnd(window);
  if (!IsLiveWindow(w)) return 0;
  return SetTimer(w, timerId, std::max(intervalMs, ZYM_USER_TIMER_MINIMUM), nullptr) != 0 ? 1 : 0;
}

extern "C" int zymKillTimer(zymHWND window, uintptr_t timerId) {
  const HWND w = ToHwnd(window);
  if (!IsLiveWindow(w)) return 0;
  return KillTimer(w, timerId) ? 1 : 0;
}

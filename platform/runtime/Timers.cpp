// System timers of windows. A timer only records when it is next due; the
// owner thread's queue turns that into a timer message when it looks.
#include <algorithm>

#include "platform/runtime/MessageQueue.h"

using namespace zymrt;

extern "C" int zymSetTimer(zymHWND window, uintptr_t timerId, uint32_t intervalMs) {
  std::lock_guard<std::mutex> guard(State().mutex);
  const Window* w = FindWindow(window);
  if (w == nullptr) return 0;
  const uint32_t interval = std::max(intervalMs, ZYM_USER_TIMER_MINIMUM);
  const uint64_t due = zymGetTick64() + interval;
  w->owner->timers.Set(window, timerId, interval, due);
  // The owner may be sleeping until a later due time.
  WakeForTimer(*w->owner, due);
  return 1;
}

extern "C" int zymKillTimer(zymHWND window, uintptr_t timerId) {
  std::lock_guard<std::mutex> guard(State().mutex);
  const Window* w = FindWindow(window);
  if (w == nullptr) return 0;
  return w->owner->timers.Kill(window, timerId) ? 1 : 0;
}

// Hidden windows: a handle bound to the creating thread, a procedure and its data.
#include <algorithm>

#include "platform/runtime/MessageQueue.h"

using namespace zymrt;

extern "C" zymHWND zymCreateWindow(zymWndProc proc, void* userData) {
  if (proc == nullptr) return 0;
  std::lock_guard<std::mutex> guard(State().mutex);
  // Handles are never reused, so a stale handle can never reach a newer window.
  return State().windows.Add(Window{proc, userData, CurrentQueueShared()});
}

extern "C" int zymDestroyWindow(zymHWND window) {
  std::lock_guard<std::mutex> guard(State().mutex);
  Window* w = FindWindow(window);
  if (w == nullptr) return 0;
  std::shared_ptr<ThreadQueue> owner = w->owner;
  State().windows.Remove(window);
  // The owner's dispatch no longer trusts what it remembered of its windows.
  owner->windowsGone.fetch_add(1, std::memory_order_release);
  owner->timers.KillAllOf(window);
  owner->posted.RemoveIf([&](const zymMSG& m) { return m.window == window; });
  std::erase_if(owner->sent, [&](const std::shared_ptr<SentMessage>& s) {
    if (s->msg.window != window) return false;
    FinishSend(*s, false, 0);
    return true;
  });
  Wake(*owner);
  return 1;
}

extern "C" int zymIsWindow(zymHWND window) {
  std::lock_guard<std::mutex> guard(State().mutex);
  return FindWindow(window) != nullptr ? 1 : 0;
}

extern "C" uint32_t zymGetWindowThreadId(zymHWND window) {
  std::lock_guard<std::mutex> guard(State().mutex);
  const Window* w = FindWindow(window);
  return w != nullptr ? w->owner->threadId : 0;
}

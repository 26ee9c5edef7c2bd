// Posting, sending, taking and dispatching messages of the calling thread.
#include <algorithm>

#include "platform/runtime/MessageQueue.h"
#include "platform/runtime/Ticks.h"

using namespace zymrt;

namespace {

// Sent messages first, then posted ones in order, then the quit message, then
// a due timer: the order in which a thread's queue hands out its messages.
bool TakeMessage(ThreadQueue& queue, std::unique_lock<std::mutex>& lock, bool remove, zymMSG& msg) {
  if (!queue.sent.empty()) HandleSentMessages(queue, lock);
  if (!queue.posted.empty()) {
    msg = queue.posted.front();
    if (remove) queue.posted.pop_front();
    return true;
  }
  if (queue.quitPending) {
    msg = zymMSG{0, ZYM_WM_QUIT, static_cast<zymWPARAM>(queue.quitCode), 0};
    if (remove) queue.quitPending = false;
    return true;
  }
  // The clock is read only when there is a timer. Not the coarse clock: it
  // may lag well behind its stated resolution, and a wait that believed it
  // would spin until it caught up.
  if (queue.timers.empty()) return false;
  return queue.timers.TakeDue(zymGetTick64(), remove, msg);
}

uint64_t DeadlineAfter(uint32_t timeoutMs) {
  return timeoutMs == ZYM_INFINITE ? UINT64_MAX : zymGetTick64() + timeoutMs;
}

bool Passed(uint64_t deadline) { return deadline != UINT64_MAX && zymGetTick64() >= deadline; }

}  // namespace

extern "C" int zymPostMessage(zymHWND window, uint32_t message, zymWPARAM wParam, zymLPARAM lParam) {
  std::lock_guard<std::mutex> guard(State().mutex);
  const Window* w = FindWindow(window);
  if (w == nullptr) return 0;
  w->owner->posted.push_back(zymMSG{window, message, wParam, lParam});
  Wake(*w->owner);
  return 1;
}

extern "C" int zymPostThreadMessage(uint32_t threadId, uint32_t message, zymWPARAM wParam,
                                    zymLPARAM lParam) {
  std::lock_guard<std::mutex> guard(State().mutex);
  auto it = State().queues.find(threadId);
  if (it == State().queues.end()) return 0;
  it->second->posted.push_back(zymMSG{0, message, wParam, lParam});
  Wake(*it->second);
  return 1;
}

extern "C" int zymSendMessageTimeout(zymHWND window, uint32_t message, zymWPARAM wParam,
                                     zymLPARAM lParam, uint32_t timeoutMs, zymLRESULT* result) {
  std::unique_lock<std::mutex> lock(State().mutex);
  const Window* w = FindWindow(window);
  if (w == nullptr || !w->owner->alive) return 0;
  const std::shared_ptr<ThreadQueue>& self = CurrentQueueShared();
  if (w->owner == self) {
    const zymWndProc proc = w->proc;
    void* const userData = w->userData;
    lock.unlock();
    const zymLRESULT r = proc(window, message, wParam, lParam, userData);
    if (result != nullptr) *result = r;
    return 1;
  }
  auto sent = std::make_shared<SentMessage>();
  sent->msg = zymMSG{window, message, wParam, lParam};
  sent->sender = self;
  w->owner->sent.push_back(sent);
  Wake(*w->owner);
  const uint64_t deadline = DeadlineAfter(timeoutMs);
  for (;;) {
    // Two threads sending to each other must not wait for each other forever.
    HandleSentMessages(*self, lock);
    if (sent->done || Passed(deadline)) break;
    WaitForChange(*self, lock, deadline);
  }
  if (!sent->handled) return 0;
  if (result != nullptr) *result = sent->result;
  return 1;
}

extern "C" void zymPostQuitMessage(int exitCode) {
  std::lock_guard<std::mutex> guard(State().mutex);
  ThreadQueue& queue = CurrentQueue();
  queue.quitPending = true;
  queue.quitCode = exitCode;
}

extern "C" int zymPeekMessage(zymMSG* msg, int remove) {
  std::unique_lock<std::mutex> lock(State().mutex);
  zymMSG unused;
  return TakeMessage(CurrentQueue(), lock, remove != 0, msg != nullptr ? *msg : unused) ? 1 : 0;
}

extern "C" int zymGetMessage(zymMSG* msg) {
  std::unique_lock<std::mutex> lock(State().mutex);
  ThreadQueue& queue = CurrentQueue();
  zymMSG unused;
  zymMSG& m = msg != nullptr ? *msg : unused;
  while (!TakeMessage(queue, lock, true, m)) WaitForChange(queue, lock, queue.timers.NextDue());
  return m.message == ZYM_WM_QUIT ? 0 : 1;
}

extern "C" int zymWaitMessage(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(State().mutex);
  ThreadQueue& queue = CurrentQueue();
  const uint64_t deadline = DeadlineAfter(timeoutMs);
  zymMSG m{};
  for (;;) {
    // A message sent to the thread and handled here ends the wait as well.
    const bool handledSent = HandleSentMessages(queue, lock) > 0;
    if (TakeMessage(queue, lock, false, m) || handledSent) return 1;
    if (Passed(deadline)) return 0;
    WaitForChange(queue, lock, std::min(deadline, queue.timers.NextDue()));
  }
}

extern "C" zymLRESULT zymDispatchMessage(const zymMSG* msg) {
  if (msg == nullptr || msg->window == 0) return 0;
  // Again the window dispatched last, and none of the thread's windows
  // destroyed since: it still exists and its procedure is known.
  if (const ThreadQueue* queue = ExistingQueue()) {
    const DispatchCache& last = queue->dispatched;
    if (last.window == msg->window && last.windowsGone == queue->windowsGone.load(std::memory_order_acquire))
      return last.proc(msg->window, msg->message, msg->wParam, msg->lParam, last.userData);
  }
  std::unique_lock<std::mutex> lock(State().mutex);
  const Window* w = FindWindow(msg->window);
  if (w == nullptr || w->owner.get() != &CurrentQueue()) return 0;
  ThreadQueue& queue = *w->owner;
  queue.dispatched = DispatchCache{msg->window, w->proc, w->userData, queue.windowsGone.load(std::memory_order_relaxed)};
  const zymWndProc proc = w->proc;
  void* const userData = w->userData;
  lock.unlock();
  return proc(msg->window, msg->message, msg->wParam, msg->lParam, userData);
}

extern "C" int zymRunMessageLoop(void) {
  zymMSG msg{};
  while (zymGetMessage(&msg)) zymDispatchMessage(&msg);
  return static_cast<int>(msg.wParam);
}

/*
 * Creates each thread's queue on first use and tears it down with the thread's windows when the
 * thread ends, and runs messages sent to the thread from other threads. A sender waits on its
 * SentMessage until FinishSend marks it done and wakes the sender's own queue. The functions
 * expect State().mutex held; HandleSentMessages releases it only around each window procedure.
 */
#include "platform/runtime/MessageQueue.h"

#include <algorithm>
#include <chrono>

#include "platform/runtime/Ticks.h"

namespace zymrt {

thread_local ThreadQueue* t_currentQueue = nullptr;

namespace {

// Removes the thread's windows and queue when the thread ends; senders still
// waiting for it are released with a failure.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  // Failing the queued sends releases their senders, which would otherwise wait on a thread that
  // no longer runs its messages.
  ~QueueHolder() {
    if (!queue) return;
    Runtime& rt = State();
    std::lock_guard<std::mutex> guard(rt.mutex);
    queue->alive = false;
    rt.windows.RemoveOwnedBy(queue.get());
    for (auto& sent : queue->sent) FinishSend(*sent, false, 0);
    queue->sent.clear();
    rt.queues.erase(queue->threadId);
    t_currentQueue = nullptr;
  }
};

thread_local QueueHolder t_queue;

}  // namespace

const std::shared_ptr<ThreadQueue>& CurrentQueueShared() {
  if (!t_queue.queue) {
    auto queue = std::make_shared<ThreadQueue>();
    queue->threadId = zymGetCurrentThreadId();
    // Registered by thread id in the shared map, so the caller must hold the runtime's mutex as
    // the header requires.
    State().queues[queue->threadId] = queue;
    t_queue.queue = std::move(queue);
    t_currentQueue = t_queue.queue.get();
  }
  return t_queue.queue;
}


void FinishSend(SentMessage& sent, bool handled, zymLRESULT result) {
  sent.done = true;
  sent.handled = handled;
  sent.result = result;
  Wake(*sent.sender);
}

int HandleSentMessages(ThreadQueue& queue, std::unique_lock<std::mutex>& lock) {
  int count = 0;
  for (; !queue.sent.empty(); ++count) {
    std::shared_ptr<SentMessage> sent = std::move(queue.sent.front());
    queue.sent.pop_front();
    const Window* window = FindWindow(sent->msg.window);
    // A window destroyed, or owned by another thread, since the send fails the send instead of
    // running a procedure.
    if (window == nullptr || window->owner.get() != &queue) {
      FinishSend(*sent, false, 0);
      continue;
    }
    // The procedure and its data are copied before unlocking, since the window table may change
    // while the lock is released.
    const zymWndProc proc = window->proc;
    void* const userData = window->userData;
    const zymMSG& m = sent->msg;
    zymLRESULT result = 0;
    lock.unlock();
    try {
      result = proc(m.window, m.message, m.wParam, m.lParam, userData);
    } catch (...) {
      // A throwing procedure still releases its sender, with the lock taken back before the
      // exception leaves.
      lock.lock();
      FinishSend(*sent, false, 0);
      throw;
    }
    lock.lock();
    FinishSend(*sent, true, result);
  }
  return count;
}

void WaitForChange(ThreadQueue& queue, std::unique_lock<std::mutex>& lock, uint64_t wakeTick) {
  ++queue.waiters;
  // With one waiter its wake tick is recorded so WakeForTimer can skip timers due later; with
  // several, 0 makes any timer wake them.
  queue.wakesAt = queue.waiters == 1 ? wakeTick : 0;
  if (wakeTick == UINT64_MAX) {
    queue.changed.wait(lock);
  } else if (const uint64_t now = zymGetTick64(); now < wakeTick) {
    // A replaced tick source may jump at any moment, so look at it again soon.
    const uint64_t waitMs = UsesRealClock() ? wakeTick - now : 1;
    queue.changed.wait_for(lock, std::chrono::milliseconds(waitMs));
  }
  --queue.waiters;
}

}  // namespace zymrt

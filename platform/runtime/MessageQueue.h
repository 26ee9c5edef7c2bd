#pragma once
// The state behind the window and message functions of the runtime: every
// window, and one queue per thread that uses messages. One mutex guards all
// of it; window procedures always run with that mutex released.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/runtime/PostedQueue.h"
#include "platform/runtime/TimerSet.h"
#include "platform/runtime/WindowTable.h"
#include "zymplatform.h"

namespace zymrt {

struct ThreadQueue;


// The window last dispatched on a thread, so that the next message for it is
// dispatched without the runtime's mutex. Valid while no window of the thread
// has been destroyed since (see ThreadQueue::windowsGone).
struct DispatchCache {
  zymHWND window = 0;
  zymWndProc proc = nullptr;
  void* userData = nullptr;
  uint64_t windowsGone = 0;
};

// A message sent from another thread, waiting for the owner thread to run it.
struct SentMessage {
  zymMSG msg;
  std::shared_ptr<ThreadQueue> sender;
  bool done = false;     // the sender may stop waiting
  bool handled = false;  // the window procedure ran
  zymLRESULT result = 0;
};

struct ThreadQueue {
  uint32_t threadId = 0;
  bool alive = true;
  // Notified when a message is posted or sent to this thread, when a send of
  // this thread finishes, and when its timers change.
  std::condition_variable changed;
  int waiters = 0;  // threads waiting on changed
  // While one thread waits: the tick it wakes at by itself (UINT64_MAX: none).
  // 0 while several wait.
  uint64_t wakesAt = 0;
  PostedQueue posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  TimerSet timers;
  bool quitPending = false;
  int quitCode = 0;
  // Goes up whenever a window of this thread is destroyed, from any thread.
  std::atomic<uint64_t> windowsGone{0};
  // Read and written by the owner thread only.
  DispatchCache dispatched;
};

struct Runtime {
  std::mutex mutex;
  WindowTable windows;
  std::unordered_map<uint32_t, std::shared_ptr<ThreadQueue>> queues;
};

// All functions below expect State().mutex to be held through `lock`.

// Process-wide state. Never destroyed, so that threads ending during process
// exit still find it.
inline Runtime& State() {
  static Runtime* const state = new Runtime;
  return *state;
}

// The calling thread's queue, read on every take and dispatch: a plain
// pointer in the initial TLS block is read without a call into the dynamic
// loader. Set and cleared with the thread's queue (MessageQueue.cpp).
[[gnu::tls_model("initial-exec")]] extern thread_local ThreadQueue* t_currentQueue;
// The calling thread's queue, created on first use and removed (with the
// thread's windows) when the thread ends.
const std::shared_ptr<ThreadQueue>& CurrentQueueShared();
inline ThreadQueue& CurrentQueue() { return t_currentQueue != nullptr ? *t_currentQueue : *CurrentQueueShared(); }
// The calling thread's queue if it has one; needs no lock.
inline ThreadQueue* ExistingQueue() { return t_currentQueue; }
inline Window* FindWindow(zymHWND window) { return State().windows.Find(window); }

// Wakes the threads waiting for a change of the queue.
inline void Wake(ThreadQueue& queue) {
  if (queue.waiters > 0) queue.changed.notify_all();
}

// Wakes the queue's waiters for a timer now due at `due`, unless they wake
// by themselves no later than that: a timer pushed further out (a poll
// re-arming its wait) costs the owner thread no wake-up.
inline void WakeForTimer(ThreadQueue& queue, uint64_t due) {
  if (queue.waiters > 0 && due < queue.wakesAt) queue.changed.notify_all();
}

// Marks a sent message finished and wakes its sender.
void FinishSend(SentMessage& sent, bool handled, zymLRESULT result);
// Runs every message sent to the thread's windows, releasing the lock around
// each window procedure. Returns how many there were.
int HandleSentMessages(ThreadQueue& queue, std::unique_lock<std::mutex>& lock);
// Blocks until the queue changes or the tick reaches wakeTick (UINT64_MAX:
// no time limit). May return early; callers check their condition again.
void WaitForChange(ThreadQueue& queue, std::unique_lock<std::mutex>& lock, uint64_t wakeTick);

}  // namespace zymrt

#pragma once
// plughost's printed output: the loop threads append text, one writer thread
// puts it on the file descriptor. Appending never waits for the reader of the
// output. A port asks for room before it reads: at most about `limit` octets
// wait while the writer writes as many, so a slow reader slows the ports down
// instead of growing the queue.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace plughost {

class TOutputQueue {
 public:
  TOutputQueue(int fd, size_t limit);
  ~TOutputQueue();  // Finish()
  TOutputQueue(const TOutputQueue&) = delete;
  TOutputQueue& operator=(const TOutputQueue&) = delete;

  // Text in one order for all threads.
  void Append(std::string_view text);
  // Text that keeps its order among the calling thread's own texts only.
  // Each thread appends to a lane of its own, which the writer empties, so
  // threads printing at once do not take turns at one lock.
  void AppendFromThisThread(std::string_view text);
  // True while the queue is below its limit; otherwise false, and resume is
  // called (on the writer thread) once the writer has taken the queue.
  bool RoomOrWait(std::function<void()> resume);
  // Writes everything queued and ends the writer thread.
  void Finish();
  // Called once, on the writer thread, when the reader of the output has
  // gone away (a closed pipe): nothing more can be printed.
  void SetOnClosed(std::function<void()> onClosed);

 private:
  struct TLane {
    std::thread::id Owner;  // the thread that appends to it
    std::mutex Lock;
    std::string Text;  // under Lock
  };
  TLane& LaneOfThisThread();
  // Whether appending `added` octets to `before` queued ones must wake the writer.
  bool WakesWriter(size_t before, size_t added) const;
  // Everything queued: the shared text, then each lane's.
  void TakeAll(std::vector<std::string>& taken);
  void Write();
  void WriteAll(const std::string& text);

  const int fd_;
  const size_t limit_;
  const size_t batch_;  // queued octets that end the writer's gathering at once
  const uint64_t id_;   // tells this queue's lanes from those of an earlier one
  std::mutex lock_;
  std::condition_variable ready_;
  std::string queued_;                            // under lock_
  std::vector<std::unique_ptr<TLane>> lanes_;     // under lock_
  // Octets queued in all (shared text and lanes), changed under the lock of
  // the text that holds them.
  std::atomic<size_t> queuedSize_{0};
  std::vector<std::function<void()>> waiting_;    // under lock_
  bool finishing_ = false;                        // under lock_
  std::atomic<bool> writerIdle_{false};           // written under lock_: the writer sleeps until text comes
  std::function<void()> onClosed_;                // under lock_
  bool broken_ = false;                           // writer thread only: the reader went away
  std::thread writer_;
};

}  // namespace plughost

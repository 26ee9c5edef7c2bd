#pragma once
// plughost's printed output: the loop threads append text, one writer thread
// puts it on the file descriptor. Appending never waits for the reader of the
// output. A port asks for room before it reads: at most about `limit` octets
// wait while the writer writes as many, so a slow reader slows the ports down
// instead of growing the queue.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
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

  void Append(std::string_view text);
  // True while the queue is below its limit; otherwise false, and resume is
  // called (on the writer thread) once the writer has taken the queue.
  bool RoomOrWait(std::function<void()> resume);
  // Writes everything queued and ends the writer thread.
  void Finish();
  // Called once, on the writer thread, when the reader of the output has
  // gone away (a closed pipe): nothing more can be printed.
  void SetOnClosed(std::function<void()> onClosed);

 private:
  void Write();
  void WriteAll(const std::string& text);

  const int fd_;
  const size_t limit_;
  const size_t batch_;  // queued octets that end the writer's gathering at once
  std::mutex lock_;
  std::condition_variable ready_;
  std::string queued_;                            // under lock_
  std::atomic<size_t> queuedSize_{0};             // queued_.size(), written under lock_
  std::vector<std::function<void()>> waiting_;    // under lock_
  bool finishing_ = false;                        // under lock_
  bool writerIdle_ = false;                       // under lock_: the writer waits for any text
  std::function<void()> onClosed_;                // under lock_
  bool broken_ = false;                           // writer thread only: the reader went away
  std::thread writer_;
};

}  // namespace plughost

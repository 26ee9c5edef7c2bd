#include "OutputQueue.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace plughost {

namespace {
// How long the writer, once woken, lets more text gather before it writes:
// one write and one wake-up for many packets at high rates, and no later on
// the terminal than the eye can tell.
constexpr auto kGather = std::chrono::milliseconds(3);

// The lock is held only to copy a packet's text: a thread that finds it
// taken tries again a few times before it sleeps on it, which would cost
// both threads a trip through the kernel.
void LockSpinning(std::mutex& lock) {
  for (int i = 0; i < 100; ++i) {
    if (lock.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  lock.lock();
}
}  // namespace

TOutputQueue::TOutputQueue(int fd, size_t limit) : fd_(fd), limit_(limit), batch_(limit / 4) {
  writer_ = std::thread([this] { Write(); });
}

TOutputQueue::~TOutputQueue() { Finish(); }

void TOutputQueue::Append(std::string_view text) {
  if (text.empty()) return;
  LockSpinning(lock_);
  std::lock_guard<std::mutex> guard(lock_, std::adopt_lock);
  const size_t before = queued_.size();
  queued_.append(text);
  queuedSize_.store(queued_.size(), std::memory_order_relaxed);
  // The writer wakes for the first text, and again when a batch is full.
  if (writerIdle_ ? before == 0 : before < batch_ && queued_.size() >= batch_) ready_.notify_one();
}

bool TOutputQueue::RoomOrWait(std::function<void()> resume) {
  // Without the lock while there is room: a port may read once more than
  // the limit allows, no further.
  if (queuedSize_.load(std::memory_order_relaxed) < limit_) return true;
  std::lock_guard<std::mutex> guard(lock_);
  if (queued_.size() < limit_ || finishing_) return true;
  waiting_.push_back(std::move(resume));
  return false;
}

void TOutputQueue::Finish() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    finishing_ = true;
  }
  ready_.notify_one();
  if (writer_.joinable()) writer_.join();
}

void TOutputQueue::Write() {
  std::string writing;
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    writerIdle_ = true;
    ready_.wait(lock, [this] { return !queued_.empty() || finishing_; });
    writerIdle_ = false;
    ready_.wait_for(lock, kGather, [this] { return queued_.size() >= batch_ || finishing_; });
    if (queued_.empty()) break;
    writing.swap(queued_);
    queuedSize_.store(0, std::memory_order_relaxed);
    // The queue is empty again: the ports held back may read.
    std::vector<std::function<void()>> resume;
    resume.swap(waiting_);
    lock.unlock();
    for (auto& r : resume) r();
    WriteAll(writing);
    writing.clear();
    if (writing.capacity() > limit_) writing.shrink_to_fit();
    lock.lock();
  }
  std::vector<std::function<void()>> resume;
  resume.swap(waiting_);
  lock.unlock();
  for (auto& r : resume) r();
}

void TOutputQueue::SetOnClosed(std::function<void()> onClosed) {
  std::lock_guard<std::mutex> guard(lock_);
  onClosed_ = std::move(onClosed);
}

void TOutputQueue::WriteAll(const std::string& text) {
  size_t done = 0;
  while (!broken_ && done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    broken_ = true;
    std::function<void()> onClosed;
    {
      std::lock_guard<std::mutex> guard(lock_);
      onClosed = onClosed_;
    }
    if (onClosed) onClosed();
  }
}

}  // namespace plughost

#include "output/OutputQueue.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>

namespace plughost {

namespace {
// How long the writer, once woken, lets more text gather before it writes:
// one write and one wake-up for many packets at high rates, and no later on
// the terminal than the eye can tell.
constexpr auto kGather = std::chrono::milliseconds(3);
// Gathers that found nothing before the writer sleeps until text comes.
constexpr int kQuietGathers = 10;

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

std::atomic<uint64_t> gQueues{0};
}  // namespace

TOutputQueue::TOutputQueue(int fd, size_t limit) : fd_(fd), limit_(limit), batch_(limit / 4), id_(++gQueues) {
  writer_ = std::thread([this] { Write(); });
}

TOutputQueue::~TOutputQueue() { Finish(); }

void TOutputQueue::Append(std::string_view text) {
  if (text.empty()) return;
  LockSpinning(lock_);
  std::lock_guard<std::mutex> guard(lock_, std::adopt_lock);
  queued_.append(text);
  if (WakesWriter(queuedSize_.fetch_add(text.size()), text.size())) ready_.notify_one();
}

void TOutputQueue::AppendFromThisThread(std::string_view text) {
  if (text.empty()) return;
  TLane& lane = LaneOfThisThread();
  size_t before = 0;
  {
    LockSpinning(lane.Lock);
    std::lock_guard<std::mutex> guard(lane.Lock, std::adopt_lock);
    lane.Text.append(text);
    before = queuedSize_.fetch_add(text.size());
  }
  if (WakesWriter(before, text.size())) {
    std::lock_guard<std::mutex> guard(lock_);
    ready_.notify_one();
  }
}

bool TOutputQueue::WakesWriter(size_t before, size_t added) const {
  // A writer asleep for want of text wakes for the first; a gathering one
  // when a batch is full. A writer that is writing or gathering finds the
  // rest itself.
  return (before == 0 && writerIdle_.load()) || (before < batch_ && before + added >= batch_);
}

TOutputQueue::TLane& TOutputQueue::LaneOfThisThread() {
  thread_local uint64_t queue = 0;
  thread_local TLane* lane = nullptr;
  if (queue == id_) return *lane;
  std::lock_guard<std::mutex> guard(lock_);
  const std::thread::id self = std::this_thread::get_id();
  auto found = std::find_if(lanes_.begin(), lanes_.end(), [&](const auto& l) { return l->Owner == self; });
  if (found == lanes_.end()) {
    lanes_.push_back(std::make_unique<TLane>());
    lanes_.back()->Owner = self;
    found = std::prev(lanes_.end());
  }
  queue = id_;
  lane = found->get();
  return *lane;
}

bool TOutputQueue::RoomOrWait(std::function<void()> resume) {
  // Without the lock while there is room: a port may read once more than
  // the limit allows, no further.
  if (queuedSize_.load(std::memory_order_relaxed) < limit_) return true;
  std::lock_guard<std::mutex> guard(lock_);
  if (queuedSize_.load() < limit_ || finishing_) return true;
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

void TOutputQueue::TakeAll(std::vector<std::string>& taken) {
  // Swapped, not copied: each text keeps the other's storage for next time.
  taken.resize(lanes_.size() + 1);
  taken[0].swap(queued_);
  queuedSize_.fetch_sub(taken[0].size());
  for (size_t i = 0; i < lanes_.size(); ++i) {
    std::lock_guard<std::mutex> guard(lanes_[i]->Lock);
    taken[i + 1].swap(lanes_[i]->Text);
    queuedSize_.fetch_sub(taken[i + 1].size());
  }
}

void TOutputQueue::Write() {
  std::vector<std::string> taken;
  std::unique_lock<std::mutex> lock(lock_);
  for (int quiet = kQuietGathers;;) {
    if (quiet >= kQuietGathers) {
      // Nothing came for a while: sleep until text comes. While text keeps
      // coming the writer wakes by the clock alone, and appending wakes nobody.
      writerIdle_ = true;
      ready_.wait(lock, [this] { return queuedSize_.load() > 0 || finishing_; });
      writerIdle_ = false;
      quiet = 0;
    }
    ready_.wait_for(lock, kGather, [this] { return queuedSize_.load() >= batch_ || finishing_; });
    if (queuedSize_.load() == 0) {
      if (finishing_) break;  // everything is written
      ++quiet;
      continue;
    }
    quiet = 0;
    TakeAll(taken);
    // The queue is empty again: the ports held back may read.
    std::vector<std::function<void()>> resume;
    resume.swap(waiting_);
    lock.unlock();
    for (auto& r : resume) r();
    for (std::string& text : taken) {
      WriteAll(text);
      text.clear();
      if (text.capacity() > limit_) text.shrink_to_fit();
    }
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

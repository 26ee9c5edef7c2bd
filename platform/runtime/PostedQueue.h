#pragma once
// The posted messages of one thread, in order. A ring that only grows: once
// it has held as many messages as a thread keeps waiting at once, posting
// and taking never allocate.
#include <cstddef>
#include <utility>
#include <vector>

#include "zymplatform.h"

namespace zymrt {

class PostedQueue {
 public:
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  const zymMSG& front() const { return ring_[head_]; }
  void push_back(const zymMSG& msg) {
    if (count_ == ring_.size()) Grow();
    ring_[(head_ + count_) & (ring_.size() - 1)] = msg;
    ++count_;
  }
  void pop_front() {
    head_ = (head_ + 1) & (ring_.size() - 1);
    --count_;
  }
  // Removes the messages that match, keeping the order of the others.
  template <class Match>
  void RemoveIf(Match match) {
    size_t kept = 0;
    for (size_t i = 0; i < count_; ++i) {
      const zymMSG& m = ring_[(head_ + i) & (ring_.size() - 1)];
      if (!match(m)) ring_[(head_ + kept++) & (ring_.size() - 1)] = m;
    }
    count_ = kept;
  }

 private:
  // Doubles the ring (its size stays a power of two) with the messages
  // moved to its start.
  void Grow() {
    std::vector<zymMSG> bigger(ring_.empty() ? 16 : ring_.size() * 2);
    for (size_t i = 0; i < count_; ++i) bigger[i] = ring_[(head_ + i) & (ring_.size() - 1)];
    ring_ = std::move(bigger);
    head_ = 0;
  }

  std::vector<zymMSG> ring_;
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace zymrt

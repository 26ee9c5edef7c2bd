#pragma once
// Replaces the shared tick source for the life of a test. Time moves only
// when the test moves it, or by a fixed step on every read when a wait must
// end without the test's help.
#include <atomic>
#include <cstdint>

#include "zymplatform.h"

namespace zym::test {

class FakeTick {
 public:
  explicit FakeTick(uint64_t start = 1'000'000) {
    now_ = start;
    step_ = 0;
    zymSetTickSource(&Read);
  }
  ~FakeTick() { zymSetTickSource(nullptr); }
  FakeTick(const FakeTick&) = delete;
  FakeTick& operator=(const FakeTick&) = delete;

  uint64_t Now() const { return now_.load(); }
  void Set(uint64_t tick) { now_ = tick; }
  void Advance(uint64_t ms) { now_ += ms; }
  void StepOnEveryRead(uint64_t ms) { step_ = ms; }

 private:
  static uint64_t Read() { return now_.fetch_add(step_.load()); }
  static inline std::atomic<uint64_t> now_{0};
  static inline std::atomic<uint64_t> step_{0};
};

}  // namespace zym::test

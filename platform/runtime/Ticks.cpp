#include <atomic>
#include <chrono>
#include <time.h>

#include "zymplatform.h"
#include "platform/runtime/Ticks.h"

namespace {
std::atomic<zymTickSource> g_source{nullptr};

// The real tick is the monotonic clock in milliseconds.
uint64_t MonotonicMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

extern "C" uint64_t zymGetTick64(void) {
  zymTickSource s = g_source.load(std::memory_order_acquire);
  return s ? s() : MonotonicMs();
}

extern "C" void zymSetTickSource(zymTickSource source) { g_source.store(source, std::memory_order_release); }

bool zymrt::UsesRealClock() { return g_source.load(std::memory_order_acquire) == nullptr; }

// The coarse clock runs on the same time line as the monotonic clock and
// lags it by at most its resolution.
bool zymrt::TickSurelyBefore(uint64_t tick) {
  static const int64_t resolutionNs = [] {
    timespec res{};
    return clock_getres(CLOCK_MONOTONIC_COARSE, &res) == 0 ? res.tv_sec * 1'000'000'000LL + res.tv_nsec : -1;
  }();
  timespec now{};
  if (!UsesRealClock() || resolutionNs < 0 || clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) return false;
  const int64_t latestNs = now.tv_sec * 1'000'000'000LL + now.tv_nsec + resolutionNs;
  return static_cast<uint64_t>(latestNs / 1'000'000) < tick;
}

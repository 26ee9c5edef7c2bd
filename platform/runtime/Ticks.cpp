/*
 * Supplies the runtime's millisecond tick, taken from an installed tick source when one is set and
 * from the monotonic clock otherwise.
 */
#include <atomic>
#include <chrono>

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
  // A null source means the real clock; a stored source replaces it for every thread at once.
  return s ? s() : MonotonicMs();
}

extern "C" void zymSetTickSource(zymTickSource source) { g_source.store(source, std::memory_order_release); }

bool zymrt::UsesRealClock() { return g_source.load(std::memory_order_acquire) == nullptr; }

#include "plugins/zymWallClock.h"

#include <atomic>
#include <chrono>

namespace zym {

namespace {

int64_t SystemClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Packets are stamped on the threads that receive data while a test may
// set the source: the pointer is read and written whole.
std::atomic<TWallClockSource> gSource{&SystemClockMs};

}  // namespace

int64_t WallClockMs() { return gSource.load(std::memory_order_acquire)(); }

void SetWallClockSource(TWallClockSource source) {
  gSource.store(source ? source : &SystemClockMs, std::memory_order_release);
}

}  // namespace zym

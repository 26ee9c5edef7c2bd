/*
 * Keeps time-out records against a 64-bit millisecond tick, widening an optional 32-bit tick by
 * counting its wraps. Each record carries its own wrap state, which Now copies in and out around
 * the widening. The argument-less GetTick64 shares one static state under a mutex instead. With no
 * 32-bit source installed, both read the 64-bit tick directly.
 */
#include "common/zymTimeout.h"

#include <atomic>
#include <mutex>

#include "zymplatform.h"

namespace zym {

namespace {

std::atomic<TTick32Source> g_tick32{nullptr};

uint64_t Widen(TTick32Source source, uint32_t& lastTick, int32_t& wrapCount) {
  const uint32_t low = source();
  // A smaller reading means the tick wrapped. For example, last 0xFFFFFFF0 and now 0x10 adds one
  // wrap and gives 0x100000010. A gap longer than one wrap period counts as at most one.
  if (low < lastTick) ++wrapCount;
  lastTick = low;
  return (static_cast<uint64_t>(static_cast<uint32_t>(wrapCount)) << 32) | low;
}

}  // namespace

void SetTick32Source(TTick32Source source) { g_tick32.store(source, std::memory_order_release); }

uint64_t GetTick64(uint32_t& lastTick, int32_t& wrapCount) {
  const TTick32Source source = g_tick32.load(std::memory_order_acquire);
  return source ? Widen(source, lastTick, wrapCount) : zymGetTick64();
}

uint64_t GetTick64() {
  // The shared widening state is needed only for a 32-bit tick source.
  if (g_tick32.load(std::memory_order_acquire) == nullptr) return zymGetTick64();
  static std::mutex mutex;
  static uint32_t lastTick = 0;
  static int32_t wrapCount = 0;
  std::lock_guard<std::mutex> guard(mutex);
  return GetTick64(lastTick, wrapCount);
}

uint64_t TzymTimeout::Now() {
  // Packed fields cannot be bound to references.
  uint32_t last = LastTick;
  int32_t wraps = WrapCount;
  const uint64_t now = GetTick64(last, wraps);
  LastTick = last;
  WrapCount = wraps;
  return now;
}

void TzymTimeout::Init() { *this = TzymTimeout{}; }

void TzymTimeout::Reset() {
  const uint64_t now = Now();
  StartTick = now;
  // Seeds the record's wrap state from this reading, so later reads continue from it.
  LastTick = static_cast<uint32_t>(now);
  WrapCount = static_cast<int32_t>(now >> 32);
  // A Deadline of 0 makes a reset record that is not running count as expired at once.
  Deadline = 0;
  Running = false;
}

void TzymTimeout::Start(uint32_t interval) {
  Reset();
  SetInterval(interval);
  Running = true;
}

void TzymTimeout::Restart() {
  if (Running) Start(IntervalMs);
  else Reset();
}

void TzymTimeout::SetInterval(uint32_t interval) {
  IntervalMs = interval;
  // The deadline counts from the start, not from now: started at 1000, SetInterval(500) called at
  // 1400 gives an expiry at 1500.
  Deadline = StartTick + interval;
}

bool TzymTimeout::Expired() { return Now() >= Deadline; }

bool TzymTimeout::ExpiredAfter(uint32_t interval) {
  if (IsClear()) return true;
  // Reset at 1000, then ExpiredAfter(500) at 1400 sets a deadline of 1500 and gives false.
  if (!Running) SetInterval(interval);
  return Expired();
}

}  // namespace zym

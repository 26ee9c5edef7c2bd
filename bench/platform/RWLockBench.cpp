// Every container access and every FIFO append takes the reader/writer lock,
// so one hold must cost about what the standard library's lock costs, and a
// shared hold must not allocate. Each case runs against std::shared_mutex.
#include <benchmark/benchmark.h>

#include <shared_mutex>

#include "platform/RWLock.h"

namespace {

zym::RWLock gLock;
std::shared_mutex gStd;

void SharedHold(benchmark::State& state) {
  for (auto _ : state) {
    gLock.LockRead();
    benchmark::ClobberMemory();
    gLock.UnlockRead();
  }
}

void SharedHoldStd(benchmark::State& state) {
  for (auto _ : state) {
    gStd.lock_shared();
    benchmark::ClobberMemory();
    gStd.unlock_shared();
  }
}

void ExclusiveHold(benchmark::State& state) {
  for (auto _ : state) {
    gLock.LockWrite();
    benchmark::ClobberMemory();
    gLock.UnlockWrite();
  }
}

void ExclusiveHoldStd(benchmark::State& state) {
  for (auto _ : state) {
    gStd.lock();
    benchmark::ClobberMemory();
    gStd.unlock();
  }
}

// A read taken inside a read, as a container's method calls another.
void NestedSharedHold(benchmark::State& state) {
  zym::ReadGuard outer(gLock);
  for (auto _ : state) {
    gLock.LockRead();
    benchmark::ClobberMemory();
    gLock.UnlockRead();
  }
}

BENCHMARK(SharedHold)->ThreadRange(1, 4);
BENCHMARK(SharedHoldStd)->ThreadRange(1, 4);
BENCHMARK(ExclusiveHold)->ThreadRange(1, 4);
BENCHMARK(ExclusiveHoldStd)->ThreadRange(1, 4);
BENCHMARK(NestedSharedHold);

}  // namespace

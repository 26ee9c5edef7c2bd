#pragma once
// Polling time-outs against the 64-bit millisecond tick: request waits, poll
// periods, pauses and the age of buffered data. A record has no lock; it
// belongs to one data source and is used under that data source's locking.
#include <cstdint>

namespace zym {

#pragma pack(push, 1)
struct TzymTimeout {
  uint64_t StartTick;  // when last started or reset; 0 = never (clear)
  uint64_t Deadline;   // StartTick + IntervalMs
  uint32_t LastTick;   // low word of the last tick read (32-bit tick source only)
  int32_t WrapCount;   // high word, counted from wraps of the 32-bit tick
  uint32_t IntervalMs;
  bool Running;  // started with an interval (true) or only reset (false)

  void Init();
  void Reset();
  void Start(uint32_t interval);
  void Restart();
  void SetInterval(uint32_t interval);
  bool Expired();
  // A clear record counts as expired; a reset one takes Interval as its
  // interval from now on; a running one keeps the interval it was started with.
  bool ExpiredAfter(uint32_t interval);
  bool IsClear() const { return StartTick == 0; }

 private:
  uint64_t Now();
};
#pragma pack(pop)
static_assert(sizeof(TzymTimeout) == 29, "TzymTimeout is a packed 29-byte record");

// A system tick that counts milliseconds in 32 bits and wraps every 49.7 days.
using TTick32Source = uint32_t (*)();

// Systems without a 64-bit tick install their 32-bit tick here; it is then
// widened to 64 bits by counting its wraps. nullptr (the default) reads the
// shared 64-bit tick directly.
void SetTick32Source(TTick32Source source);

// Milliseconds since an arbitrary start, 64 bits.
uint64_t GetTick64();
// The same, widened through the wrap count of the given record when the
// 32-bit tick is in use, so that each record follows the wraps it has seen.
uint64_t GetTick64(uint32_t& lastTick, int32_t& wrapCount);

}  // namespace zym

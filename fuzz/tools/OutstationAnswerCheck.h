#pragma once
// What every answer of the simulated outstation must be, whatever it was
// asked or however its database or faults were given: whole link frames
// with good CRCs addressed to the master, carrying transport segments of
// fragments no longer than the outstation's fragment size.
#include <cstdint>
#include <vector>

#include "Outstation.h"

namespace fuzzcheck {

inline constexpr uint16_t kOutstation = 10;
inline constexpr uint16_t kMaster = 1;

// Traps unless the condition holds.
inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// A link frame from the master to the outstation carrying one transport
// segment with these application octets (at most 249 are taken).
std::vector<uint8_t> RequestFrame(const std::vector<uint8_t>& app);

// Checks the writes of one answer. At most `garbage` octets (that a fault
// puts there) come before each frame; damaged CRCs only when crcFaults.
void CheckAnswer(const std::vector<sim::TWrite>& writes, size_t fragmentSize, size_t garbage = 0,
                 bool crcFaults = false);

}  // namespace fuzzcheck

#pragma once
// An object header of a response as it lies in a fragment: group,
// variation and qualifier, then the range or count that the qualifier's
// range code announces.
#include <cstdint>
#include <optional>

#include "dnp3/app/FragmentCursor.h"

namespace zym {

struct TObjectHeader {
  static constexpr uint8_t kLastRangeCode = 9;
  static constexpr uint8_t kLastPrefixCode = 3;  // the index in 1, 2 or 4 octets

  uint16_t ObjVar = 0;
  uint8_t Qualifier = 0;

  uint8_t RangeCode() const { return Qualifier & 0x0F; }
  uint8_t PrefixCode() const { return (Qualifier >> 4) & 0x07; }
  // Count qualifiers (range codes 7 to 9) may put an index before each point.
  bool Prefixed() const { return RangeCode() >= 7 && PrefixCode() != 0; }
  uint8_t Variation() const { return static_cast<uint8_t>(ObjVar & 0xFF); }
  // Octets of the index before each point: 1, 2 or 4, or 0 without one.
  unsigned PrefixOctets() const {
    if (!Prefixed() || PrefixCode() > kLastPrefixCode) return 0;
    return 1u << (PrefixCode() - 1);
  }
};

// The points an object header announces and where their indexes start.
struct TObjectRange {
  uint32_t Count = 0;
  uint32_t Start = 0;  // first index of a range qualifier; count qualifiers number from 0
  // A stop below the start announces no point (or, counted on, a wrapped
  // number of them), yet the sender put octets behind it: read as points or
  // as headers they would give values that are not there.
  bool StopBelowStart = false;
};

// Group, variation and qualifier (check 1).
std::optional<TObjectHeader> ReadObjectHeader(TFragmentCursor& cursor);

// The range or count field of a range code up to kLastRangeCode (checks 2
// to 7).
std::optional<TObjectRange> ReadRange(TFragmentCursor& cursor, uint8_t rangeCode);

// The index before a point, for prefix codes 1 to kLastPrefixCode (checks
// 13 to 15); nothing for another code or a failed check.
std::optional<uint32_t> ReadIndexPrefix(TFragmentCursor& cursor, uint8_t prefixCode);

}  // namespace zym

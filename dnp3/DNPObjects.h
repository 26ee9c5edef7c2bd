#pragma once
// The DNP3 object types the module knows: one record per group and
// variation, with the memory type it belongs to and the flags from which
// the layout of one point and the caption of the object follow.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace zym {

// The member order is the order of the caption words.
enum TDNPObjFlag : uint8_t {
  ofFrozen,
  ofDelta,
  ofChange,
  ofWithTime,        // a 6-octet absolute time follows the value
  ofWithoutTime,
  ofRelativeTime,    // a 2-octet relative time follows the status octet
  ofWithStatus,      // discrete: one status octet per point, state in bit 7
  ofEventStatus,     // discrete event: one status octet per point, state in bit 7
  ofWithoutFlag,
  of32Bit,
  of16Bit,
  ofHasFlag,         // a flag octet precedes the value
  ofDeadband,
  ofFloat32,         // IEEE single, over the integer widths
  ofFloat64,         // IEEE double, over every other width
  ofSigned,          // integer values are two's complement (analog values)
  kDNPObjFlagCount
};

class TDNPObjFlags {
 public:
  constexpr TDNPObjFlags() = default;
  constexpr TDNPObjFlags(std::initializer_list<TDNPObjFlag> flags) {
    for (TDNPObjFlag f : flags) bits_ |= Bit(f);
  }
  constexpr bool Has(TDNPObjFlag f) const { return (bits_ & Bit(f)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool operator==(const TDNPObjFlags&) const = default;

 private:
  static constexpr uint16_t Bit(TDNPObjFlag f) { return static_cast<uint16_t>(1u << f); }
  uint16_t bits_ = 0;
};

struct TDNPValue {
  uint16_t ObjVar = 0;            // group * 256 + variation
  std::string_view MemoryType;    // "DI", "DO", "CNT", "AI", "AO", "CLASS0".."CLASS3"; empty: not catalogued
  TDNPObjFlags ObjFlags;

  constexpr uint8_t Group() const { return static_cast<uint8_t>(ObjVar >> 8); }
  constexpr uint8_t Variation() const { return static_cast<uint8_t>(ObjVar & 0xFF); }
  bool operator==(const TDNPValue&) const = default;
};

inline constexpr int kDNPObjectCount = 61;
extern const std::array<TDNPValue, kDNPObjectCount> DNPObjects;

// Index of the first catalogue entry with this ObjVar, or -1.
int FindDNPObject(uint16_t objVar);

}  // namespace zym

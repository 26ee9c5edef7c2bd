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
  of64Bit,
  ofFloat,           // the value is floating point (ofFloat32 or ofFloat64 gives the width)
  of8Bit,            // 1-octet integer value
  ofDoubleBit,       // discrete: the state is two bits, 0 to 3 (packed: two bits per point)
  ofOutputFlags,     // discrete output status: flag bits 0 to 4 only
  ofCommandStatus,   // the octet is a command status (bits 0 to 6), no flag bits
  ofControlBlock,    // control code, count, on and off times, then the command status
  ofPacked,          // one bit per point, outside the discrete groups
  ofDateValue,       // the point is a 6-octet absolute time
  ofCommonTime,      // a 6-octet time that later relative times add to; no value
  ofCoarse,          // the value counts seconds and is reported in milliseconds
  ofUnsynchronized,
  ofOctetString,     // the variation is the length of the point's octets
  ofResponseOnly,    // never read by a request: left out of the memory type list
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
  static constexpr uint32_t Bit(TDNPObjFlag f) { return 1u << f; }
  uint32_t bits_ = 0;
};

struct TDNPValue {
  uint16_t ObjVar = 0;            // group * 256 + variation
  std::string_view MemoryType;    // "DI", "DO", "CNT", "AI", "AO", "CLASS0".."CLASS3", ...; empty: not catalogued
  TDNPObjFlags ObjFlags;

  constexpr uint8_t Group() const { return static_cast<uint8_t>(ObjVar >> 8); }
  constexpr uint8_t Variation() const { return static_cast<uint8_t>(ObjVar & 0xFF); }
  bool operator==(const TDNPValue&) const = default;
};

inline constexpr int kDNPObjectCount = 116;
extern const std::array<TDNPValue, kDNPObjectCount> DNPObjects;

// Index of the first catalogue entry with this ObjVar, or -1.
int FindDNPObject(uint16_t objVar);

// The entry that decodes an object header of a response: the one with its
// ObjVar, or else the entry of its group whose variation is the length of
// its points (octet strings, catalogued as variation 0); -1 for none.
int FindResponseObject(uint16_t objVar);

}  // namespace zym

#pragma once
// How one point of a catalogued object lies in a response, derived from the
// object's group and flags alone, so that one decoder serves every object.
#include <cstdint>

#include "dnp3/app/DNPObjects.h"

namespace zym {

enum class TPointValueKind : uint8_t {
  PackedBit,    // PackedWidth bits per point, least significant first (1.1, 3.1, 10.1, 80.1)
  StatusOctet,  // discrete point in a status octet, state in its top StateBits bits
  Unsigned,     // little-endian unsigned integer of ValueSize octets
  Signed,       // little-endian two's complement integer of ValueSize octets
  Float32,
  Float64,
  Date,         // 6 octets, milliseconds since 1970, reported as the point's value
  CommonTime,   // 6 octets, milliseconds since 1970, that later relative times add to
  OctetString,  // ValueSize octets, reported as a string
};

enum class TPointTime : uint8_t {
  None,
  Absolute,  // 6 octets, milliseconds since 1970, reported with the point
  Relative,  // 2 octets, milliseconds after the common time of occurrence
};

// Where a point's flag or command status octet lies.
enum class TStatusPlace : uint8_t {
  None,
  BeforeValue,
  AfterValue,  // behind the value and Gap further octets
};

struct TPointLayout {
  TPointValueKind Kind = TPointValueKind::Unsigned;
  TStatusPlace Status = TStatusPlace::None;
  uint8_t StatusMask = 0xFF;  // the octet's bits that _STATE reports
  uint8_t FlagCount = 6;      // flag values named from the octet's low bits
  uint8_t StateBits = 1;      // status octets: the state's bits at the octet's top
  uint8_t PackedWidth = 1;    // packed points: bits per point
  uint8_t ValueSize = 0;      // octets of the value (status octet: 1; packed: 0)
  uint8_t Gap = 0;            // octets between the value and a status after it, not reported
  uint16_t Scale = 1;         // integer values are multiplied by it
  TPointTime Time = TPointTime::None;

  uint8_t TimeSize() const { return Time == TPointTime::Absolute ? 6 : Time == TPointTime::Relative ? 2 : 0; }
  // Octets of one point; 0 for packed bits, which share octets.
  unsigned Size() const { return (Status != TStatusPlace::None ? 1u : 0u) + ValueSize + Gap + TimeSize(); }
};

// The layout of a point of `object`; `variation` is the one of the object
// header, which gives the length of octet strings.
TPointLayout PointLayout(const TDNPValue& object, uint8_t variation);
inline TPointLayout PointLayout(const TDNPValue& object) { return PointLayout(object, object.Variation()); }

}  // namespace zym

#pragma once
// How one point of a catalogued object lies in a response, derived from the
// object's group and flags alone, so that one decoder serves every object.
#include <cstdint>

#include "dnp3/DNPObjects.h"

namespace zym {

enum class TPointValueKind : uint8_t {
  PackedBit,    // one bit per point, least significant first (1.1, 10.1)
  StatusOctet,  // discrete point in a status octet, state in bit 7
  Unsigned,     // little-endian unsigned integer of ValueSize octets
  Signed,       // little-endian two's complement integer of ValueSize octets
  Float32,
  Float64,
};

enum class TPointTime : uint8_t {
  None,
  Absolute,  // 6 octets, milliseconds since 1970, reported with the point
  Relative,  // 2 octets, skipped
};

struct TPointLayout {
  TPointValueKind Kind = TPointValueKind::Unsigned;
  bool FlagOctet = false;  // a flag octet precedes the value
  uint8_t ValueSize = 0;   // octets of the value (status octet: 1; packed: 0)
  TPointTime Time = TPointTime::None;

  uint8_t TimeSize() const { return Time == TPointTime::Absolute ? 6 : Time == TPointTime::Relative ? 2 : 0; }
  // Octets of one point; 0 for packed bits, which share octets.
  unsigned Size() const { return (FlagOctet ? 1u : 0u) + ValueSize + TimeSize(); }
};

TPointLayout PointLayout(const TDNPValue& object);

}  // namespace zym

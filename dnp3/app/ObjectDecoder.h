#pragma once
// The points of one object: each point's index, then its octets as the
// catalogue entry lays them out, handed to the packet writer. One decoder
// serves every catalogued object of a fragment; it allocates nothing per
// point. It keeps the fragment's common time of occurrence, which the
// relative times of later points add to.
#include <cstdint>
#include <optional>

#include "dnp3/app/DNPObjects.h"
#include "dnp3/app/FragmentCursor.h"
#include "dnp3/app/ObjectHeader.h"
#include "dnp3/app/PacketWriter.h"
#include "dnp3/app/PointLayout.h"

namespace zym {

enum class TObjectEnd {
  NextHeader,  // the object is done, or its index prefix could not be read
  StopFrame,   // a point was cut short: nothing after it is decoded
};

class TObjectDecoder {
 public:
  TObjectDecoder(TFragmentCursor& cursor, TPacketWriter& out) : cursor_(cursor), out_(out) {}

  // The header's prefix code is one ReadIndexPrefix reads, when it has one.
  TObjectEnd Decode(const TDNPValue& object, const TObjectHeader& header, const TObjectRange& range);

 private:
  bool Point(bool last);
  bool PackedPoint(bool last);
  bool StatusPoint();
  bool NumericPoint();
  bool StatusOctet();
  bool Value();
  bool DateValue();
  bool CommonTime();
  bool OctetString();
  bool TimeField();

  TFragmentCursor& cursor_;
  TPacketWriter& out_;
  TPointLayout layout_;
  unsigned bit_ = 0;    // of the packed octet that the next point reads
  uint8_t packed_ = 0;  // the packed octet being read
  std::optional<uint64_t> commonTime_;  // milliseconds since 1970, from the last common time object
};

// A point's value from the bits of its ValueSize octets.
Variant PointValue(const TPointLayout& layout, uint64_t bits);

}  // namespace zym

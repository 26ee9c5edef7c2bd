/*
 * Turns the points of one object header into writer calls. Decode derives the layout from the
 * catalogue record; then, for each point, it reads an optional index prefix, announces the point,
 * and reads it as a packed bit, a status octet, or a numeric value with its flag and time. A
 * failed point read stops the whole frame, while a failed prefix ends only this object. bit_ and
 * packed_ carry the shared packed octet from one point to the next.
 */
#include "dnp3/ObjectDecoder.h"

#include <bit>

namespace zym {

// Integer values of 4 octets become 32-bit and all others 16-bit. Float64 reinterprets all 64
// bits, while Float32 uses the low 32 bits and widens them to double. For example, Signed with 2
// octets and bits 0xFFFF gives -1.
Variant PointValue(const TPointLayout& layout, uint64_t bits) {
  const bool wide = layout.ValueSize == 4;
  switch (layout.Kind) {
    case TPointValueKind::Float64: return Variant::FromDouble(std::bit_cast<double>(bits));
    case TPointValueKind::Float32: return Variant::FromDouble(std::bit_cast<float>(static_cast<uint32_t>(bits)));
    case TPointValueKind::Signed:
      return wide ? Variant::FromInt32(static_cast<int32_t>(bits)) : Variant::FromInt16(static_cast<int16_t>(bits));
    default:
      return wide ? Variant::FromUInt32(static_cast<uint32_t>(bits)) : Variant::FromUInt16(static_cast<uint16_t>(bits));
  }
}

TObjectEnd TObjectDecoder::Decode(const TDNPValue& object, const TObjectHeader& header, const TObjectRange& range) {
  layout_ = PointLayout(object);
  // Each object starts at a fresh packed octet, whatever the previous object left behind.
  bit_ = 0;
  const bool prefixed = header.Prefixed();
  uint32_t index = 0;
  for (uint32_t i = 0; i < range.Count; ++i) {
    // Packed points after the first of an octet keep the index read before it.
    if (prefixed && bit_ == 0) {
      const auto prefix = ReadIndexPrefix(cursor_, header.PrefixCode());
      if (!prefix) return TObjectEnd::NextHeader;
      index = *prefix;
    }
    // Without a prefix, indexes count up from the range start: with a start of 5, the third point
    // is index 7.
    out_.BeginPoint(object.MemoryType, prefixed ? index : range.Start + i);
    bool read = false;
    switch (layout_.Kind) {
      case TPointValueKind::PackedBit: read = PackedPoint(i + 1 == range.Count); break;
      case TPointValueKind::StatusOctet: read = StatusPoint(); break;
      default: read = NumericPoint(); break;
    }
    // Once a point fails its length check, the positions after it cannot be trusted, so the rest
    // of the frame is dropped.
    if (!read) return TObjectEnd::StopFrame;
  }
  return TObjectEnd::NextHeader;
}

// Packed points share octets, least significant bit first; the octet is
// read at its first point.
bool TObjectDecoder::PackedPoint(bool last) {
  if (bit_ == 0) {
    const auto octet = cursor_.U8(rcDiscrete);
    if (!octet) return false;
    packed_ = *octet;
  }
  out_.State((packed_ >> bit_) & 1);
  // With 10 points, the first octet supplies bits 0 to 7, bit_ wraps to 0 after the eighth point,
  // and the ninth point reads a new octet.
  if (++bit_ == 8 || last) bit_ = 0;
  return true;
}

bool TObjectDecoder::StatusPoint() {
  const auto status = cursor_.U8(rcDiscrete);
  if (!status) return false;
  // Bit 7 is the state; the other seven bits go out as the status, together with the raw octet.
  out_.State(*status >> 7);
  out_.Status(*status & 0x7F, *status);
  return TimeField();
}

bool TObjectDecoder::NumericPoint() {
  if (layout_.FlagOctet) {
    const auto flags = cursor_.U8(rcFlag);
    if (!flags) return false;
    out_.Status(*flags, *flags);
  }
  return Value() && TimeField();
}

bool TObjectDecoder::Value() {
  const size_t size = layout_.ValueSize;
  // 4-octet values report rcValue4; 2- and 8-octet values share rcValue2or8.
  const auto bits = cursor_.UInt(size == 4 ? rcValue4 : rcValue2or8, size);
  if (!bits) return false;
  out_.Value(PointValue(layout_, *bits));
  return true;
}

bool TObjectDecoder::TimeField() {
  const size_t size = layout_.TimeSize();
  // Relative time is skipped unread, and a layout with no time reads nothing and succeeds.
  if (layout_.Time != TPointTime::Absolute) return size == 0 || cursor_.Skip(rcTime, size);
  const auto milliseconds = cursor_.UInt(rcTime, size);
  if (!milliseconds) return false;
  out_.Time(*milliseconds);
  return true;
}

}  // namespace zym

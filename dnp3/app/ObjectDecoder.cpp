/*
 * Decodes the points of one object in a response fragment. Decode derives the point layout from
 * the catalogue entry and the header variation. For each announced point it reads any index
 * prefix, names the point through the packet writer and dispatches on the layout kind to one
 * reader. Each reader takes octets from the shared cursor and reports state, status flags, value
 * or time to the writer; a failed read returns false and ends the frame. The packed octet and bit
 * position are reset per object, while the common time carries over into later objects.
 */
#include "dnp3/app/ObjectDecoder.h"

#include <bit>
#include <string_view>

namespace zym {

namespace {
constexpr unsigned kBitsPerOctet = 8;
}  // namespace

Variant PointValue(const TPointLayout& layout, uint64_t bits) {
  switch (layout.Kind) {
    // The raw bits are reinterpreted as an IEEE double, not converted numerically.
    case TPointValueKind::Float64: return Variant::FromDouble(std::bit_cast<double>(bits));
    // Only the low 32 bits form the float, which is then widened to double.
    case TPointValueKind::Float32: return Variant::FromDouble(std::bit_cast<float>(static_cast<uint32_t>(bits)));
    case TPointValueKind::Signed:
      // Casting to the signed width restores the sign, e.g. bits 0xFFFE with ValueSize 2 give -2.
      if (layout.ValueSize == 4) return Variant::FromInt32(static_cast<int32_t>(bits));
      if (layout.ValueSize == 2) return Variant::FromInt16(static_cast<int16_t>(bits));
      return Variant::FromInt8(static_cast<int8_t>(bits));
    default:
      // A scaled value is multiplied in 64 bits before narrowing, so 5 coarse seconds with Scale
      // 1000 give 5000.
      if (layout.Scale != 1) return Variant::FromUInt32(static_cast<uint32_t>(bits * layout.Scale));
      if (layout.ValueSize == 4) return Variant::FromUInt32(static_cast<uint32_t>(bits));
      if (layout.ValueSize == 2) return Variant::FromUInt16(static_cast<uint16_t>(bits));
      return Variant::FromUInt8(static_cast<uint8_t>(bits));
  }
}

TObjectEnd TObjectDecoder::Decode(const TDNPValue& object, const TObjectHeader& header, const TObjectRange& range) {
  layout_ = PointLayout(object, header.Variation());
  // Each object starts at bit 0, so its packed points never continue an octet of the previous
  // object.
  bit_ = 0;
  const bool prefixed = header.Prefixed();
  // A common time of occurrence is no point: it names nothing and takes no
  // configured name.
  const bool named = layout_.Kind != TPointValueKind::CommonTime;
  out_.BeginObject(header.ObjVar);
  uint32_t index = 0;
  for (uint32_t i = 0; i < range.Count; ++i) {
    // Packed points after the first of an octet keep the index read before it.
    if (prefixed && bit_ == 0) {
      const auto prefix = ReadIndexPrefix(cursor_, header.PrefixCode());
      // An unreadable prefix ends only this object; the caller goes on with the next header.
      if (!prefix) return TObjectEnd::NextHeader;
      index = *prefix;
    }
    // Without a prefix the indexes run on from the range start, e.g. start 10 gives 10, 11, 12.
    if (named) out_.BeginPoint(object.MemoryType, prefixed ? index : range.Start + i);
    // The last-point flag lets a packed object end mid-octet and still leave bit_ at 0.
    if (!Point(i + 1 == range.Count)) return TObjectEnd::StopFrame;
  }
  return TObjectEnd::NextHeader;
}

bool TObjectDecoder::Point(bool last) {
  switch (layout_.Kind) {
    case TPointValueKind::PackedBit: return PackedPoint(last);
    case TPointValueKind::StatusOctet: return StatusPoint();
    case TPointValueKind::Date: return DateValue();
    case TPointValueKind::CommonTime: return CommonTime();
    case TPointValueKind::OctetString: return OctetString();
    default: return NumericPoint();
  }
}

// Packed points share octets, least significant bits first; the octet is
// read at its first point.
bool TObjectDecoder::PackedPoint(bool last) {
  if (bit_ == 0) {
    const auto octet = cursor_.U8(rcDiscrete);
    if (!octet) return false;
    packed_ = *octet;
  }
  const unsigned width = layout_.PackedWidth;
  // E.g. double bits (width 2) at bit_ 4 of octet 0b10110100 give (0b1011) & 3 = 3.
  out_.State((packed_ >> bit_) & ((1u << width) - 1));
  bit_ += width;
  // Widths 1 and 2 both divide eight, so bit_ reaches exactly 8 before the next octet is read.
  if (bit_ == kBitsPerOctet || last) bit_ = 0;
  return true;
}

bool TObjectDecoder::StatusPoint() {
  const auto status = cursor_.U8(rcDiscrete);
  if (!status) return false;
  // The state is the octet's top StateBits bits, e.g. 0x81 with one state bit gives 1; the mask
  // removes them from _STATE.
  out_.State(*status >> (kBitsPerOctet - layout_.StateBits));
  out_.Status(*status & layout_.StatusMask, *status, layout_.FlagCount);
  return TimeField();
}

bool TObjectDecoder::NumericPoint() {
  if (layout_.Status == TStatusPlace::BeforeValue && !StatusOctet()) return false;
  if (!Value()) return false;
  // For a status after the value, the Gap octets in between are skipped unreported before the
  // status octet is read.
  if (layout_.Status == TStatusPlace::AfterValue && !(cursor_.Skip(rcValue4, layout_.Gap) && StatusOctet()))
    return false;
  return TimeField();
}

bool TObjectDecoder::StatusOctet() {
  const auto octet = cursor_.U8(rcFlag);
  if (!octet) return false;
  out_.Status(*octet & layout_.StatusMask, *octet, layout_.FlagCount);
  return true;
}

bool TObjectDecoder::Value() {
  const size_t size = layout_.ValueSize;
  // The read check depends only on the width, with 2 and 8 octets sharing one check.
  const TReadCheck check = size == 4 ? rcValue4 : size == 1 ? rcValue1 : rcValue2or8;
  const auto bits = cursor_.UInt(check, size);
  if (!bits) return false;
  out_.Value(PointValue(layout_, *bits));
  return true;
}

bool TObjectDecoder::DateValue() {
  const auto milliseconds = cursor_.UInt(rcTime, layout_.ValueSize);
  if (!milliseconds) return false;
  out_.Date(*milliseconds);
  return true;
}

bool TObjectDecoder::CommonTime() {
  const auto milliseconds = cursor_.UInt(rcTime, layout_.ValueSize);
  if (!milliseconds) return false;
  // Kept, not reported; it stays until another common time is read, so relative times of later
  // objects add to it.
  commonTime_ = *milliseconds;
  return true;
}

bool TObjectDecoder::OctetString() {
  const auto octets = cursor_.Take(rcOctetString, layout_.ValueSize);
  if (!octets) return false;
  // The view covers all ValueSize octets, zero octets included.
  out_.Value(Variant::FromAnsi(std::string_view(reinterpret_cast<const char*>(octets->data()), octets->size())));
  return true;
}

// An absolute time is the point's time; a relative one counts from the
// common time of occurrence, and without one there is no time to report.
bool TObjectDecoder::TimeField() {
  if (layout_.Time == TPointTime::None) return true;
  const auto milliseconds = cursor_.UInt(rcTime, layout_.TimeSize());
  if (!milliseconds) return false;
  if (layout_.Time == TPointTime::Absolute) out_.Time(*milliseconds);
  else if (commonTime_) out_.Time(*commonTime_ + *milliseconds);
  return true;
}

}  // namespace zym

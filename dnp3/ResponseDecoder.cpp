#include "dnp3/ResponseDecoder.h"

#include <bit>
#include <optional>
#include <string>

#include "dnp3/DecodeMessages.h"
#include "dnp3/FragmentCursor.h"
#include "dnp3/PacketWriter.h"
#include "dnp3/PointLayout.h"

namespace zym {

namespace {

// Application control, function code, IIN1 and IIN2.
constexpr size_t kAppHeaderSize = 4;
constexpr size_t kIin1 = 2;
constexpr size_t kIin2 = 3;
// Position of the fragment's first octet in a frame's user data.
constexpr size_t kTransportHeaderSize = 1;

constexpr uint8_t kRangeCodeMask = 0x0F;
constexpr uint8_t kLastRangeCode = 9;
constexpr uint8_t kFirstCountCode = 7;
constexpr uint8_t kAllObjectsCode = 6;

constexpr std::string_view kIin2Texts[] = {
    "Function code not supported", "Object unknown",     "Parameter error",
    "Event buffer overflow",       "Already executing", "Configuration corrupt",
};

// The texts of the set IIN2 error bits, joined by ", ".
std::string Iin2Errors(uint8_t iin2) {
  std::string texts;
  for (size_t bit = 0; bit < std::size(kIin2Texts); ++bit) {
    if (!((iin2 >> bit) & 1)) continue;
    if (!texts.empty()) texts += ", ";
    texts += kIin2Texts[bit];
  }
  return texts;
}

// One object header as read from the fragment.
struct TObjectHeader {
  uint16_t ObjVar = 0;
  uint8_t Qualifier = 0;

  uint8_t RangeCode() const { return Qualifier & kRangeCodeMask; }
  uint8_t PrefixCode() const { return (Qualifier >> 4) & 0x07; }
  // Count qualifiers may put an index before each point.
  bool Prefixed() const { return RangeCode() >= kFirstCountCode && PrefixCode() != 0; }
};

std::optional<TObjectHeader> ReadObjectHeader(TFragmentCursor& cursor) {
  const auto octets = cursor.UInts<3>(rcObjectHeader, 1);
  if (!octets) return std::nullopt;
  const auto [group, variation, qualifier] = *octets;
  return TObjectHeader{static_cast<uint16_t>(group << 8 | variation), static_cast<uint8_t>(qualifier)};
}

// The points an object header announces and where their indexes start.
struct TObjectRange {
  uint32_t Count = 0;
  uint32_t Start = 0;  // first index of a range qualifier; count qualifiers number from 0
};

struct TRangeField {
  TReadCheck Check;
  uint8_t Octets;  // of one value
  bool IsCount;
};

// Range codes 0 to 9 (6 carries no field).
constexpr TRangeField kRangeFields[] = {
    {rcRange1, 1, false}, {rcRange2, 2, false}, {rcRange4, 4, false}, {rcRange1, 1, false},
    {rcRange2, 2, false}, {rcRange4, 4, false}, {rcRange1, 0, false}, {rcCount1, 1, true},
    {rcCount2, 2, true},  {rcCount4, 4, true},
};

std::optional<TObjectRange> ReadRange(TFragmentCursor& cursor, uint8_t rangeCode) {
  if (rangeCode == kAllObjectsCode) return TObjectRange{};
  const TRangeField& field = kRangeFields[rangeCode];
  if (field.IsCount) {
    const auto count = cursor.UInt(field.Check, field.Octets);
    if (!count) return std::nullopt;
    return TObjectRange{static_cast<uint32_t>(*count), 0};
  }
  const auto bounds = cursor.UInts<2>(field.Check, field.Octets);
  if (!bounds) return std::nullopt;
  const auto [start, stop] = *bounds;
  return TObjectRange{stop - start + 1, start};  // a stop below the start wraps, as announced
}

// A point's value from the bits of its octets.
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

enum class TObjectEnd { NextHeader, StopFrame };

// Walks the points of one object header and hands each to the writer.
class TObjectDecoder {
 public:
  TObjectDecoder(TFragmentCursor& cursor, const TDecodeMessages& messages, TPacketWriter& out)
      : cursor_(cursor), messages_(messages), out_(out) {}

  TObjectEnd Decode(const TDNPValue& object, const TObjectHeader& header, const TObjectRange& range);

 private:
  // Nothing ends the object: an unsupported prefix code or a failed check.
  std::optional<uint32_t> ReadPrefix(uint16_t objVar, uint8_t prefixCode);
  bool PackedPoint(bool last);
  bool StatusPoint();
  bool NumericPoint();
  bool Value();
  bool TimeField();

  TFragmentCursor& cursor_;
  const TDecodeMessages& messages_;
  TPacketWriter& out_;
  TPointLayout layout_;
  unsigned bit_ = 0;    // of the packed octet that the next point reads
  uint8_t packed_ = 0;  // the packed octet being read
};

TObjectEnd TObjectDecoder::Decode(const TDNPValue& object, const TObjectHeader& header, const TObjectRange& range) {
  layout_ = PointLayout(object);
  bit_ = 0;
  const bool prefixed = header.Prefixed();
  uint32_t index = 0;
  for (uint32_t i = 0; i < range.Count; ++i) {
    if (prefixed && bit_ == 0) {
      const auto prefix = ReadPrefix(object.ObjVar, header.PrefixCode());
      if (!prefix) return TObjectEnd::NextHeader;
      index = *prefix;
    }
    out_.BeginPoint(object.MemoryType, prefixed ? index : range.Start + i);
    bool read = false;
    switch (layout_.Kind) {
      case TPointValueKind::PackedBit: read = PackedPoint(i + 1 == range.Count); break;
      case TPointValueKind::StatusOctet: read = StatusPoint(); break;
      default: read = NumericPoint(); break;
    }
    if (!read) return TObjectEnd::StopFrame;
  }
  return TObjectEnd::NextHeader;
}

std::optional<uint32_t> TObjectDecoder::ReadPrefix(uint16_t objVar, uint8_t prefixCode) {
  static constexpr TReadCheck kChecks[] = {rcPrefix1, rcPrefix2, rcPrefix4};
  if (prefixCode > 3) {
    messages_.ResponseError(objVar, "unsupported index size: " + std::to_string(prefixCode));
    return std::nullopt;
  }
  const auto index = cursor_.UInt(kChecks[prefixCode - 1], size_t{1} << (prefixCode - 1));
  if (!index) return std::nullopt;
  return static_cast<uint32_t>(*index);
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
  if (++bit_ == 8 || last) bit_ = 0;
  return true;
}

bool TObjectDecoder::StatusPoint() {
  const auto status = cursor_.U8(rcDiscrete);
  if (!status) return false;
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
  const auto bits = cursor_.UInt(size == 4 ? rcValue4 : rcValue2or8, size);
  if (!bits) return false;
  out_.Value(PointValue(layout_, *bits));
  return true;
}

bool TObjectDecoder::TimeField() {
  const size_t size = layout_.TimeSize();
  if (layout_.Time != TPointTime::Absolute) return size == 0 || cursor_.Skip(rcTime, size);
  const auto milliseconds = cursor_.UInt(rcTime, size);
  if (!milliseconds) return false;
  out_.Time(*milliseconds);
  return true;
}

// The object headers after the application header, each with its points.
void WalkObjects(std::span<const uint8_t> fragment, const TDecodeMessages& messages, TPacketWriter& out) {
  TFragmentCursor cursor(fragment, kAppHeaderSize, kTransportHeaderSize, messages);
  TObjectDecoder points(cursor, messages, out);
  while (!cursor.AtEnd()) {
    const auto header = ReadObjectHeader(cursor);
    if (!header) return;
    if (!out.HeaderWritten()) out.WriteHeader(header->ObjVar, fragment[kIin1], fragment[kIin2]);

    const int found = FindDNPObject(header->ObjVar);
    if (found < 0) return messages.ResponseError(header->ObjVar, "Unsupported ObjVar");
    if (header->RangeCode() > kLastRangeCode)
      return messages.ResponseError(header->ObjVar,
                                    "unsupported qualifier code: " + std::to_string(header->Qualifier));
    const auto range = ReadRange(cursor, header->RangeCode());
    if (!range) return;
    if (points.Decode(DNPObjects[found], *header, *range) == TObjectEnd::StopFrame) return;
  }
}

}  // namespace

int DecodeFragment(std::span<const uint8_t> fragment, const TDecodeContext& context, TzymParamsList& list) {
  const TDecodeMessages messages(context);
  const uint16_t requested = context.Request ? context.Request->Memory : 0;
  if (fragment.size() < kAppHeaderSize) {
    messages.ResponseError(requested, "invalid user data length");
    return 0;
  }
  // The IIN2 bits report the outstation's trouble, not a malformed
  // response: the objects after them (the events kept before an overflow,
  // say) are still data.
  const std::string iin2Errors = Iin2Errors(fragment[kIin2]);
  if (!iin2Errors.empty()) messages.ResponseError(requested, iin2Errors);
  const int before = list.Count();
  TPacketWriter out(context, list);
  WalkObjects(fragment, messages, out);
  return list.Count() - before;
}

int DecodeUserData(std::span<const uint8_t> userData, const TDecodeContext& context, TzymParamsList& list) {
  if (userData.empty()) return 0;  // a frame without user data carries nothing to decode
  return DecodeFragment(userData.subspan(kTransportHeaderSize), context, list);
}

}  // namespace zym

#include "dnp3/ResponseDecoder.h"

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

bool ReadRange(TFragmentCursor& cursor, uint8_t rangeCode, TObjectRange& range) {
  if (rangeCode == kAllObjectsCode) return true;
  const TRangeField& field = kRangeFields[rangeCode];
  const size_t size = field.IsCount ? field.Octets : 2u * field.Octets;
  if (!cursor.CheckDataLength(field.Check, size)) return false;
  if (field.IsCount) {
    range.Count = cursor.UInt(field.Octets);
  } else {
    range.Start = cursor.UInt(field.Octets);
    const uint32_t stop = cursor.UInt(field.Octets);
    range.Count = stop - range.Start + 1;  // a stop below the start wraps, as announced
  }
  return true;
}

enum class TObjectEnd { NextHeader, StopFrame };

// Walks the points of one object header and hands each to the writer.
class TObjectDecoder {
 public:
  TObjectDecoder(TFragmentCursor& cursor, const TDecodeMessages& messages, TPacketWriter& out)
      : cursor_(cursor), messages_(messages), out_(out) {}

  TObjectEnd Decode(const TDNPValue& object, uint8_t qualifier, const TObjectRange& range);

 private:
  // False ends the object: an unsupported prefix code or a failed check.
  bool ReadPrefix(uint16_t objVar, uint8_t prefixCode, uint32_t& index);
  bool PackedPoint(bool last);
  bool StatusPoint();
  bool NumericPoint();
  bool Value();
  bool TimeField();

  TFragmentCursor& cursor_;
  const TDecodeMessages& messages_;
  TPacketWriter& out_;
  TPointLayout layout_;
  unsigned bit_ = 0;
};

TObjectEnd TObjectDecoder::Decode(const TDNPValue& object, uint8_t qualifier, const TObjectRange& range) {
  layout_ = PointLayout(object);
  bit_ = 0;
  const uint8_t prefixCode = (qualifier >> 4) & 0x07;
  const bool prefixed = (qualifier & kRangeCodeMask) >= kFirstCountCode && prefixCode != 0;
  uint32_t prefix = 0;
  for (uint32_t i = 0; i < range.Count; ++i) {
    if (prefixed && bit_ == 0 && !ReadPrefix(object.ObjVar, prefixCode, prefix)) return TObjectEnd::NextHeader;
    out_.BeginPoint(object.MemoryType, prefixed ? prefix : range.Start + i);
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

bool TObjectDecoder::ReadPrefix(uint16_t objVar, uint8_t prefixCode, uint32_t& index) {
  static constexpr TReadCheck kChecks[] = {rcPrefix1, rcPrefix2, rcPrefix4};
  if (prefixCode > 3) {
    messages_.ResponseError(objVar, "unsupported index size: " + std::to_string(prefixCode));
    return false;
  }
  const size_t octets = size_t{1} << (prefixCode - 1);
  if (!cursor_.CheckDataLength(kChecks[prefixCode - 1], octets)) return false;
  index = cursor_.UInt(octets);
  return true;
}

bool TObjectDecoder::PackedPoint(bool last) {
  if (!cursor_.CheckDataLength(rcDiscrete, 1)) return false;
  out_.State((cursor_.Peek() >> bit_) & 1);
  if (++bit_ == 8 || last) {
    cursor_.Skip(1);
    bit_ = 0;
  }
  return true;
}

bool TObjectDecoder::StatusPoint() {
  if (!cursor_.CheckDataLength(rcDiscrete, 1)) return false;
  const uint8_t status = cursor_.U8();
  out_.State(status >> 7);
  out_.Status(status & 0x7F, status);
  return TimeField();
}

bool TObjectDecoder::NumericPoint() {
  if (layout_.FlagOctet) {
    if (!cursor_.CheckDataLength(rcFlag, 1)) return false;
    const uint8_t flags = cursor_.U8();
    out_.Status(flags, flags);
  }
  return Value() && TimeField();
}

bool TObjectDecoder::Value() {
  const size_t size = layout_.ValueSize;
  if (!cursor_.CheckDataLength(size == 4 ? rcValue4 : rcValue2or8, size)) return false;
  switch (layout_.Kind) {
    case TPointValueKind::Float64: out_.Value(Variant::FromDouble(cursor_.Float64())); break;
    case TPointValueKind::Float32: out_.Value(Variant::FromDouble(cursor_.Float32())); break;
    case TPointValueKind::Signed:
      out_.Value(size == 2 ? Variant::FromInt16(static_cast<int16_t>(cursor_.UInt(2)))
                           : Variant::FromInt32(static_cast<int32_t>(cursor_.UInt(4))));
      break;
    default:
      out_.Value(size == 2 ? Variant::FromUInt16(static_cast<uint16_t>(cursor_.UInt(2)))
                           : Variant::FromUInt32(cursor_.UInt(4)));
      break;
  }
  return true;
}

bool TObjectDecoder::TimeField() {
  const size_t size = layout_.TimeSize();
  if (size == 0) return true;
  if (!cursor_.CheckDataLength(rcTime, size)) return false;
  if (layout_.Time == TPointTime::Absolute)
    out_.Time(cursor_.UInt48());
  else
    cursor_.Skip(size);
  return true;
}

// The object headers after the application header, each with its points.
void WalkObjects(std::span<const uint8_t> fragment, const TDecodeMessages& messages, TPacketWriter& out) {
  TFragmentCursor cursor(fragment, kAppHeaderSize, kTransportHeaderSize, messages);
  TObjectDecoder points(cursor, messages, out);
  while (!cursor.AtEnd()) {
    if (!cursor.CheckDataLength(rcObjectHeader, 3)) return;
    const uint8_t group = cursor.U8();
    const uint8_t variation = cursor.U8();
    const uint8_t qualifier = cursor.U8();
    const uint16_t objVar = static_cast<uint16_t>(group << 8 | variation);
    if (!out.HeaderWritten()) out.WriteHeader(objVar, fragment[kIin1], fragment[kIin2]);

    const int found = FindDNPObject(objVar);
    if (found < 0) return messages.ResponseError(objVar, "Unsupported ObjVar");
    const uint8_t rangeCode = qualifier & kRangeCodeMask;
    if (rangeCode > kLastRangeCode)
      return messages.ResponseError(objVar, "unsupported qualifier code: " + std::to_string(qualifier));
    TObjectRange range;
    if (!ReadRange(cursor, rangeCode, range)) return;
    if (points.Decode(DNPObjects[found], qualifier, range) == TObjectEnd::StopFrame) return;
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

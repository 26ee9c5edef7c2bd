#include "dnp3/app/ResponseDecoder.h"

#include <optional>
#include <string>

#include "dnp3/app/DecodeMessages.h"
#include "dnp3/app/FragmentCursor.h"
#include "dnp3/app/ObjectDecoder.h"
#include "dnp3/app/ObjectHeader.h"
#include "dnp3/app/PacketWriter.h"
#include "dnp3/app/PointLayout.h"
#include "dnp3/app/UnnamedObjects.h"

namespace zym {

namespace {

// Application control, function code, IIN1 and IIN2.
constexpr size_t kAppHeaderSize = 4;
constexpr size_t kIin1 = 2;
constexpr size_t kIin2 = 3;
// Position of the fragment's first octet in a frame's user data.
constexpr size_t kTransportHeaderSize = 1;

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

// The response error for a malformed object header, which ends the walk:
// the octets after it belong to no header that can be found.
void MalformedHeader(const TDecodeMessages& messages, const TObjectHeader& header, std::string text, size_t offset) {
  messages.ResponseError(header.ObjVar, text.append(" at offset ").append(std::to_string(offset)));
}

// The size of an object whose points are read past: one the catalogue does
// not name, or an octet string of length 0, which carries nothing to name.
std::optional<TUnnamedObjectSize> SkippedSize(int found, const TObjectHeader& header) {
  if (found < 0) return UnnamedObjectSize(header.ObjVar);
  const TPointLayout layout = PointLayout(DNPObjects[found], header.Variation());
  if (layout.Kind == TPointValueKind::OctetString && layout.ValueSize == 0) return TUnnamedObjectSize{};
  return std::nullopt;
}

// Reads past the points of an object that is not decoded, with one warning
// line; false when they are cut short.
bool SkipObject(TFragmentCursor& cursor, const TDecodeMessages& messages, const TObjectHeader& header,
                const TObjectRange& range, const TUnnamedObjectSize& size) {
  const uint64_t octets = UnnamedObjectOctets(size, header.Variation(), range.Count, header.PrefixOctets());
  if (!cursor.Skip(rcSkippedObject, octets)) return false;
  messages.SkippedObject(header.ObjVar, octets);
  return true;
}

// The object headers after the application header, each with its points.
void WalkObjects(std::span<const uint8_t> fragment, const TDecodeMessages& messages, TPacketWriter& out) {
  TFragmentCursor cursor(fragment, kAppHeaderSize, kTransportHeaderSize, messages);
  TObjectDecoder points(cursor, out);
  while (!cursor.AtEnd()) {
    const size_t offset = cursor.Offset();
    const auto header = ReadObjectHeader(cursor);
    if (!header) return;
    if (!out.HeaderWritten()) out.WriteHeader(header->ObjVar, fragment[kIin1], fragment[kIin2]);

    const int found = FindResponseObject(header->ObjVar);
    const std::optional<TUnnamedObjectSize> skipped = SkippedSize(found, *header);
    if (found < 0 && !skipped) return messages.ResponseError(header->ObjVar, "Unsupported ObjVar");
    if (header->RangeCode() > TObjectHeader::kLastRangeCode)
      return messages.ResponseError(header->ObjVar,
                                    "unsupported qualifier code: " + std::to_string(header->Qualifier));
    if (header->Prefixed() && header->PrefixCode() > TObjectHeader::kLastPrefixCode)
      return MalformedHeader(messages, *header, "unsupported index size: " + std::to_string(header->PrefixCode()),
                             offset);
    const auto range = ReadRange(cursor, header->RangeCode());
    if (!range) return;
    if (range->StopBelowStart) return MalformedHeader(messages, *header, "empty range (stop below start)", offset);
    if (skipped) {
      if (!SkipObject(cursor, messages, *header, *range, *skipped)) return;
      continue;
    }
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

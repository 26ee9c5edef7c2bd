// Any octets through the pure receive pipeline: as the fragment of a
// response (answering a READ of one object, and one of several objects
// that each name their points), and as a run of transport segments (each a
// length octet and that many octets) through the reassembly and then the
// decoder. Checks:
// a fragment never passes 2048 octets and is exactly the payloads of its
// segments from the first one on; the decoder appends no more values than
// the octets can carry and counts exactly what it appended; every name is
// one a packet can hold; every offset a log line names lies inside the
// fragment: a length error names a read that really passes its end, and a
// malformed object header was read whole; every time lies between 1970
// and the largest 48-bit time plus the largest relative time, so a
// relative time added to a common time of occurrence never wraps; every
// octet string holds at most 255 octets.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "dnp3/app/ResponseDecoder.h"
#include "dnp3/transport/TransportReassembly.h"

namespace {

constexpr int kStandardValues = 6;
constexpr int kHeaderValues = kStandardValues + 6;
// No point gives more than eight values per octet it occupies (packed
// bits; a status octet's value, state and six flags).
constexpr size_t kValuesPerOctet = 8;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Offsets in log lines count from the transport header before the fragment.
constexpr long kOffsetBase = 1;
constexpr long kAppHeaderSize = 4;
constexpr long kObjectHeaderSize = 3;
constexpr int kLastReadCheck = 18;

// OLE dates of 1970-01-01 and of the largest 48-bit millisecond count plus
// the largest 16-bit relative time.
constexpr double kEarliestDate = 25569.0;
constexpr double kLatestDate = kEarliestDate + (281474976710655.0 + 65535.0) / 86400000.0;
constexpr size_t kLongestOctetString = 255;

void CheckDate(const zym::Variant& value) {
  if (value.Type() != zym::varDate) return;
  const double date = value.ToDouble();
  Check(date >= kEarliestDate && date <= kLatestDate);
}

void CheckOffsets(const std::string& line, size_t fragmentSize) {
  const long end = static_cast<long>(fragmentSize) + kOffsetBase;  // one past the last octet
  int rec = -1, check = 0, offset = -1, len = 0;
  if (std::sscanf(line.c_str(), "Invalid data packet length (rec: %d, pos: %d, offset: %d, len: %d)", &rec, &check,
                  &offset, &len) == 4) {
    Check(rec == 0 && check >= 1 && check <= kLastReadCheck && len > 0);
    Check(offset >= kAppHeaderSize + kOffsetBase && offset <= end && static_cast<long>(offset) + len > end);
  }
  const size_t at = line.rfind(" at offset ");
  if (at != std::string::npos) {
    const long header = std::stol(line.substr(at + 11));
    Check(header >= kAppHeaderSize + kOffsetBase && header + kObjectHeaderSize <= end);
  }
}

zym::TDecodeContext MakeContext(zym::TRequestParameters& request, std::vector<std::string>& logLines) {
  request.Memory = 0x1E01;
  request.Names = {"N1", "N2"};
  zym::TDecodeContext context;
  context.Request = &request;
  context.LinkSrc = 4;
  context.LinkDest = 1;
  context.StandardValues = [](zym::TzymParamsList& list) {
    for (int i = 0; i < kStandardValues; ++i) list.Add("STANDARD", zym::Variant::FromUInt32(1));
    return kStandardValues;
  };
  context.Log = [&logLines](zym::TDecodeLogKind, std::string_view text) {
    Check(!text.empty());
    logLines.emplace_back(text);
  };
  return context;
}

// A READ of several objects, each naming its points in its own way: a
// range, all objects, an index list and two class reads.
void AddMoreObjects(zym::TRequestParameters& request) {
  request.Memory = 0x1E00;
  request.Qualifier = zym::kQualifierStartStop;
  request.Start = 2;
  request.End = 3;
  const auto add = [&request](uint16_t memory, uint8_t qualifier, std::vector<std::string> names) {
    zym::TRequestParameters& more = request.MoreObjects.emplace_back();
    more.Memory = memory;
    more.Qualifier = qualifier;
    more.Names = std::move(names);
    return &more;
  };
  add(0x0100, zym::kQualifierAll, {"B0", "B1"});
  add(0x1E04, zym::kQualifierIndexList, {"L7", "L1"})->Indexes = {7, 1};
  add(0x3C01, zym::kQualifierAll, {"S1"});
  add(0x3C02, zym::kQualifierAll, {"E1", "E2"});
}

void DecodeAndCheck(std::span<const uint8_t> fragment, const zym::TDecodeContext& context,
                    std::vector<std::string>& logLines) {
  logLines.clear();
  zym::TzymParamsList list;
  const int added = zym::DecodeFragment(fragment, context, list);
  for (const std::string& line : logLines) CheckOffsets(line, fragment.size());
  Check(added == list.Count());
  Check(added == 0 || static_cast<size_t>(added) <= kHeaderValues + kValuesPerOctet * fragment.size());
  for (int i = 0; i < list.Count(); ++i) {
    const zym::TzymParamsListItem* item = list.GetItem(i);
    Check(!item->Name.empty());
    // The header's MEMORY is the only other string value.
    if (item->Value().Type() == zym::varOleStr && item->Name != "MEMORY")
      Check(item->Value().ToAnsi().size() <= kLongestOctetString);
    CheckDate(item->Value());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  zym::TRequestParameters request;
  std::vector<std::string> logLines;
  const zym::TDecodeContext context = MakeContext(request, logLines);

  DecodeAndCheck(input, context, logLines);
  zym::TRequestParameters several;
  const zym::TDecodeContext severalContext = MakeContext(several, logLines);
  AddMoreObjects(several);
  DecodeAndCheck(input, severalContext, logLines);

  zym::TTransportReassembly reassembly;
  std::vector<uint8_t> expected;  // the payloads since the last first segment
  bool open = false;
  for (size_t pos = 0; pos < size;) {
    const size_t length = std::min<size_t>(input[pos], size - pos - 1);
    const std::span<const uint8_t> segment = input.subspan(pos + 1, length);
    pos += 1 + length;

    const zym::TSegmentOutcome outcome = reassembly.Push(segment);
    if (outcome.Status == zym::TSegmentStatus::Ignored) {
      Check(segment.empty());
      continue;
    }
    if (segment[0] & zym::kTransportFir) {
      expected.clear();
      open = true;
    }
    if (outcome.Status == zym::TSegmentStatus::Dropped) {
      Check(outcome.Discard != zym::TReassemblyDiscard::None && !reassembly.InProgress());
      Check(!zym::ReassemblyDiscardText(outcome.Discard).empty());
      expected.clear();
      open = false;
      continue;
    }
    Check(open);
    expected.insert(expected.end(), segment.begin() + 1, segment.end());
    const std::span<const uint8_t> fragment = reassembly.Fragment();
    Check(fragment.size() <= zym::kMaxFragmentSize);
    if (outcome.Status == zym::TSegmentStatus::Complete) {
      Check(std::equal(fragment.begin(), fragment.end(), expected.begin(), expected.end()));
      DecodeAndCheck(fragment, context, logLines);
      expected.clear();
      open = false;
    } else {
      Check(fragment.empty() && reassembly.InProgress());
    }
  }
  return 0;
}

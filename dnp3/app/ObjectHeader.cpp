#include "dnp3/app/ObjectHeader.h"

namespace zym {

namespace {

constexpr uint8_t kAllObjectsCode = 6;

struct TRangeField {
  TReadCheck Check;
  uint8_t Octets;  // of one value
  bool IsCount;
};

// Range codes 0 to 9 (6 carries no field).
constexpr TRangeField kRangeFields[TObjectHeader::kLastRangeCode + 1] = {
    {rcRange1, 1, false}, {rcRange2, 2, false}, {rcRange4, 4, false}, {rcRange1, 1, false},
    {rcRange2, 2, false}, {rcRange4, 4, false}, {rcRange1, 0, false}, {rcCount1, 1, true},
    {rcCount2, 2, true},  {rcCount4, 4, true},
};

struct TPrefixField {
  TReadCheck Check;
  uint8_t Octets;
};

// Prefix codes 1 to 3.
constexpr TPrefixField kPrefixFields[TObjectHeader::kLastPrefixCode] = {
    {rcPrefix1, 1}, {rcPrefix2, 2}, {rcPrefix4, 4}};

TObjectRange RangeOf(uint32_t start, uint32_t stop) {
  if (stop < start) return TObjectRange{0, start, true};
  // 0 to FFFFFFFF announces one point more than the count holds; no
  // fragment carries either number, so the points are read until a check
  // fails, as with a wrapped count.
  if (stop - start == UINT32_MAX) return TObjectRange{UINT32_MAX, start};
  return TObjectRange{stop - start + 1, start};
}

}  // namespace

std::optional<TObjectHeader> ReadObjectHeader(TFragmentCursor& cursor) {
  const auto octets = cursor.UInts<3>(rcObjectHeader, 1);
  if (!octets) return std::nullopt;
  const auto [group, variation, qualifier] = *octets;
  return TObjectHeader{static_cast<uint16_t>(group << 8 | variation), static_cast<uint8_t>(qualifier)};
}

std::optional<TObjectRange> ReadRange(TFragmentCursor& cursor, uint8_t rangeCode) {
  if (rangeCode == kAllObjectsCode || rangeCode > TObjectHeader::kLastRangeCode) return TObjectRange{};
  const TRangeField& field = kRangeFields[rangeCode];
  if (field.IsCount) {
    const auto count = cursor.UInt(field.Check, field.Octets);
    if (!count) return std::nullopt;
    return TObjectRange{static_cast<uint32_t>(*count), 0};
  }
  const auto bounds = cursor.UInts<2>(field.Check, field.Octets);
  if (!bounds) return std::nullopt;
  return RangeOf((*bounds)[0], (*bounds)[1]);
}

std::optional<uint32_t> ReadIndexPrefix(TFragmentCursor& cursor, uint8_t prefixCode) {
  if (prefixCode == 0 || prefixCode > TObjectHeader::kLastPrefixCode) return std::nullopt;
  const TPrefixField& field = kPrefixFields[prefixCode - 1];
  const auto index = cursor.UInt(field.Check, field.Octets);
  if (!index) return std::nullopt;
  return static_cast<uint32_t>(*index);
}

}  // namespace zym

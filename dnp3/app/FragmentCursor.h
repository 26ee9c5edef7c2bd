#pragma once
// One bounded read cursor over an application fragment. Every read names
// its numbered check and yields its value only when the octets are there;
// otherwise it logs the length error with that number, yields nothing and
// stays where it was. There is no separate check to forget: a read past the
// end cannot happen.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/zymOctets.h"
#include "dnp3/app/DecodeMessages.h"

namespace zym {

// The numbered read checks; the number appears in the length error.
enum TReadCheck : uint8_t {
  rcObjectHeader = 1,
  rcRange1 = 2,   // start and stop, 1 octet each
  rcRange2 = 3,
  rcRange4 = 4,
  rcCount1 = 5,
  rcCount2 = 6,
  rcCount4 = 7,
  rcFlag = 8,
  rcValue2or8 = 9,
  rcValue4 = 10,
  rcTime = 11,
  rcDiscrete = 12,
  rcPrefix1 = 13,
  rcPrefix2 = 14,
  rcPrefix4 = 15,
  rcValue1 = 16,
  rcOctetString = 17,
  rcSkippedObject = 18,  // the points of an object that is not decoded
};

class TFragmentCursor {
 public:
  // offsetBase is added to positions in messages: 1 when the fragment
  // followed a transport header in the frame's user data.
  TFragmentCursor(std::span<const uint8_t> fragment, size_t start, size_t offsetBase, const TDecodeMessages& messages)
      : reader_(fragment, start), offsetBase_(offsetBase), messages_(messages) {}

  bool AtEnd() const { return reader_.AtEnd(); }
  // Where the next read begins, as the messages count offsets.
  size_t Offset() const { return reader_.Pos() + offsetBase_; }

  std::optional<uint8_t> U8(TReadCheck check) { return Logged(reader_.U8(), check, 1); }
  // An unsigned little-endian value of 0 to 8 octets.
  std::optional<uint64_t> UInt(TReadCheck check, size_t octets) {
    return Logged(reader_.UInt(octets), check, octets);
  }
  // N values of `octets` each (at most 4) under one check for all of them,
  // as an object header or a start and stop pair is checked.
  template <size_t N>
  std::optional<std::array<uint32_t, N>> UInts(TReadCheck check, size_t octets) {
    const auto taken = Logged(reader_.Take(N * octets), check, N * octets);
    if (!taken) return std::nullopt;
    TOctetReader values(*taken);
    std::array<uint32_t, N> out{};
    for (uint32_t& value : out) value = static_cast<uint32_t>(values.UInt(octets).value_or(0));
    return out;
  }
  std::optional<std::span<const uint8_t>> Take(TReadCheck check, size_t octets) {
    return Logged(reader_.Take(octets), check, octets);
  }
  bool Skip(TReadCheck check, uint64_t octets) {
    return (octets <= reader_.Left() && reader_.Skip(static_cast<size_t>(octets))) ||
           Failed(check, static_cast<size_t>(std::min<uint64_t>(octets, kLargestReportedSize)));
  }

 private:
  template <class T>
  std::optional<T> Logged(std::optional<T> value, TReadCheck check, size_t size) const {
    if (!value) Failed(check, size);
    return value;
  }
  // A failed read has not moved: Offset() is where it was tried.
  bool Failed(TReadCheck check, size_t size) const {
    messages_.LengthError(check, Offset(), size);
    return false;
  }

  // Sizes in the messages are printed as int.
  static constexpr uint64_t kLargestReportedSize = 0x7FFFFFFF;

  TOctetReader reader_;
  size_t offsetBase_;
  const TDecodeMessages& messages_;
};

}  // namespace zym

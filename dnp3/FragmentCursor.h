#pragma once
// One bounded read cursor over an application fragment. Every read is
// preceded by CheckDataLength, whose numbered checks name the read that
// would have passed the end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "dnp3/DecodeMessages.h"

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
};

class TFragmentCursor {
 public:
  // offsetBase is added to positions in messages: 1 when the fragment
  // followed a transport header in the frame's user data.
  TFragmentCursor(std::span<const uint8_t> data, size_t start, size_t offsetBase, const TDecodeMessages& messages)
      : data_(data), pos_(start), offsetBase_(offsetBase), messages_(messages) {}

  bool AtEnd() const { return pos_ >= data_.size(); }
  size_t Pos() const { return pos_; }

  // True when `size` octets can be read here; logs the length error otherwise.
  bool CheckDataLength(TReadCheck check, size_t size) const {
    if (pos_ <= data_.size() && size <= data_.size() - pos_) return true;
    messages_.LengthError(check, pos_ + offsetBase_, size);
    return false;
  }

  // Reads after a passed check; little-endian.
  uint8_t U8() { return data_[pos_++]; }
  uint8_t Peek() const { return data_[pos_]; }
  uint32_t UInt(size_t octets) {
    uint32_t value = 0;
    for (size_t i = 0; i < octets; ++i) value |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += octets;
    return value;
  }
  uint64_t UInt48() {
    uint64_t value = 0;
    for (size_t i = 0; i < 6; ++i) value |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 6;
    return value;
  }
  float Float32() {
    const uint32_t bits = UInt(4);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  double Float64() {
    const uint64_t low = UInt(4);
    const uint64_t bits = low | static_cast<uint64_t>(UInt(4)) << 32;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  void Skip(size_t octets) { pos_ += octets; }

 private:
  std::span<const uint8_t> data_;
  size_t pos_;
  size_t offsetBase_;
  const TDecodeMessages& messages_;
};

}  // namespace zym

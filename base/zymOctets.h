#pragma once
// Octets on the wire: a reader that cannot read past its end and a writer
// that appends. Multi-octet values are little-endian unless the name says
// network order (big-endian, for the IP headers of captures).
//
// A read either yields its value and moves on, or yields nothing and stays
// where it was: there is no separate check to forget.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace zym {

class TOctetReader {
 public:
  TOctetReader() = default;
  explicit TOctetReader(std::span<const uint8_t> data, size_t pos = 0)
      : data_(data), pos_(std::min(pos, data.size())) {}

  size_t Pos() const { return pos_; }
  size_t Size() const { return data_.size(); }
  size_t Left() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ == data_.size(); }
  bool Has(size_t octets) const { return octets <= Left(); }

  std::optional<uint8_t> U8() {
    if (!Has(1)) return std::nullopt;
    return data_[pos_++];
  }
  std::optional<uint16_t> U16() { return Narrow<uint16_t>(UInt(2)); }
  std::optional<uint32_t> U32() { return Narrow<uint32_t>(UInt(4)); }
  std::optional<uint64_t> U48() { return UInt(6); }

  // An unsigned value of 0 to 8 octets.
  std::optional<uint64_t> UInt(size_t octets) {
    if (octets > 8 || !Has(octets)) return std::nullopt;
    uint64_t value = 0;
    for (size_t i = 0; i < octets; ++i) value |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += octets;
    return value;
  }
  // The same in network order.
  std::optional<uint64_t> UIntBE(size_t octets) {
    if (octets > 8 || !Has(octets)) return std::nullopt;
    uint64_t value = 0;
    for (size_t i = 0; i < octets; ++i) value = value << 8 | data_[pos_ + i];
    pos_ += octets;
    return value;
  }
  std::optional<float> F32() { return Bits<float, uint32_t>(UInt(4)); }
  std::optional<double> F64() { return Bits<double, uint64_t>(UInt(8)); }

  // The next `octets` octets as a span, or nothing when fewer are left.
  std::optional<std::span<const uint8_t>> Take(size_t octets) {
    if (!Has(octets)) return std::nullopt;
    const auto taken = data_.subspan(pos_, octets);
    pos_ += octets;
    return taken;
  }
  bool Skip(size_t octets) {
    if (!Has(octets)) return false;
    pos_ += octets;
    return true;
  }

 private:
  template <class T>
  static std::optional<T> Narrow(std::optional<uint64_t> v) {
    if (!v) return std::nullopt;
    return static_cast<T>(*v);
  }
  template <class T, class Raw>
  static std::optional<T> Bits(std::optional<uint64_t> v) {
    if (!v) return std::nullopt;
    const Raw raw = static_cast<Raw>(*v);
    T value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
  }

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

// Appends little-endian values to a byte vector.
class TOctetWriter {
 public:
  explicit TOctetWriter(std::vector<uint8_t>& out) : out_(out) {}

  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) { UInt(v, 2); }
  void U32(uint32_t v) { UInt(v, 4); }
  void U48(uint64_t v) { UInt(v, 6); }
  void UInt(uint64_t v, size_t octets) {
    for (size_t i = 0; i < octets && i < 8; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void F32(float v) {
    uint32_t raw;
    std::memcpy(&raw, &v, sizeof raw);
    U32(raw);
  }
  void F64(double v) {
    uint64_t raw;
    std::memcpy(&raw, &v, sizeof raw);
    UInt(raw, 8);
  }
  void Bytes(std::span<const uint8_t> octets) { out_.insert(out_.end(), octets.begin(), octets.end()); }

 private:
  std::vector<uint8_t>& out_;
};

// Network-order 16 bits at offset `at`, or nothing when the data end before
// them: for header fields that lie at known offsets of a packet.
inline std::optional<uint16_t> GetBE16At(std::span<const uint8_t> data, size_t at) {
  if (at > data.size()) return std::nullopt;
  const auto value = TOctetReader(data, at).UIntBE(2);
  if (!value) return std::nullopt;
  return static_cast<uint16_t>(*value);
}

// Two octets at a fixed place of a buffer whose size the type knows: the
// compiler proves the place is inside it (span::subspan<at, 2>()).
inline uint16_t GetLE16(std::span<const uint8_t, 2> at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
inline void PutLE16(std::span<uint8_t, 2> at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace zym

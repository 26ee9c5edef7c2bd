#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace zym {

// What an outstation sent last of one kind, kept to tell a repeat from
// news: the octets per outstation address.
class TLastOctets {
 public:
  bool Repeats(uint16_t src, std::span<const uint8_t> octets) const {
    const size_t i = IndexOf(src);
    return i < last_.size() && std::equal(octets.begin(), octets.end(), last_[i].second.begin(), last_[i].second.end());
  }
  void Remember(uint16_t src, std::span<const uint8_t> octets) {
    const size_t i = IndexOf(src);
    if (i == last_.size()) last_.emplace_back(src, std::vector<uint8_t>{});
    last_[i].second.assign(octets.begin(), octets.end());
  }
  void Clear() { last_.clear(); }
  void Forget(uint16_t src) {
    const size_t i = IndexOf(src);
    if (i < last_.size()) last_.erase(last_.begin() + static_cast<std::ptrdiff_t>(i));
  }

 private:
  // The entry of src; the number of entries when there is none.
  size_t IndexOf(uint16_t src) const {
    const auto found = std::find_if(last_.begin(), last_.end(), [src](const auto& entry) { return entry.first == src; });
    return static_cast<size_t>(found - last_.begin());
  }
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> last_;
};

}  // namespace zym

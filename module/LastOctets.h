/*
 * Remembers, per outstation address, the last octets of one kind, so that a new message can be
 * told apart from a repeat. Entries sit in a vector that is searched linearly, and Forget makes
 * that address's next message count as new.
 */
#pragma once

#include <algorithm>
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
    const auto known = Find(src);
    // An unknown address never repeats; this form of std::equal also requires both lengths to
    // match.
    return known != last_.end() && std::equal(octets.begin(), octets.end(), known->second.begin(), known->second.end());
  }
  void Remember(uint16_t src, std::span<const uint8_t> octets) {
    auto known = Find(src);
    // Find returned end here, so the new entry goes last.
    if (known == last_.end()) known = last_.insert(known, {src, {}});
    known->second.assign(octets.begin(), octets.end());
  }
  void Forget(uint16_t src) {
    const auto known = Find(src);
    if (known != last_.end()) last_.erase(known);
  }

 private:
  using TEntries = std::vector<std::pair<uint16_t, std::vector<uint8_t>>>;
  TEntries::const_iterator Find(uint16_t src) const {
    return std::find_if(last_.begin(), last_.end(), [src](const auto& entry) { return entry.first == src; });
  }
  TEntries::iterator Find(uint16_t src) {
    return std::find_if(last_.begin(), last_.end(), [src](const auto& entry) { return entry.first == src; });
  }
  TEntries last_;
};

}  // namespace zym

#pragma once
// Responses put off until the next request went out, so that the outstation
// works on that one while they are decoded: each with its own copy of what
// decoding needs, in the order they came. Entries keep their storage from
// delivery to delivery.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dnp3/link/LinkFrame.h"
#include "dnp3/master/RequestItem.h"

namespace zym {

class TPutOffFragments {
 public:
  struct TEntry {
    const TRequestParameters* Request = nullptr;
    TLinkFrame Frame;  // its addresses; the octets are gone
    std::vector<uint8_t> Fragment;
    std::string Frames;
  };

  void Add(const TRequestParameters* request, const TLinkFrame& frame, std::span<const uint8_t> fragment,
           const std::string& frames) {
    if (count_ == entries_.size()) entries_.emplace_back();
    TEntry& entry = entries_[count_++];
    entry.Request = request;
    entry.Frame = TLinkFrame{frame.Control, frame.Dest, frame.Src, {}};
    entry.Fragment.assign(fragment.begin(), fragment.end());
    entry.Frames.assign(frames);
  }
  // Those waiting, which no longer wait: valid until the next Add.
  std::span<const TEntry> Take() { return {entries_.data(), std::exchange(count_, 0)}; }
  void Clear() { count_ = 0; }

 private:
  std::vector<TEntry> entries_;
  size_t count_ = 0;  // the first count_ entries wait
};

}  // namespace zym

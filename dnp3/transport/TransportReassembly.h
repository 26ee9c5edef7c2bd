#pragma once
// Joins the transport segments of one outstation into application
// fragments. Each link frame's user data is one segment: a transport header
// octet (FIN bit 7, FIR bit 6, sequence in the low six bits) and the
// segment's share of the fragment. A first segment starts a fragment (and
// discards a partial one), every further segment must carry the next
// sequence number, and the final segment completes the fragment.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zym {

inline constexpr size_t kMaxFragmentSize = 2048;

inline constexpr uint8_t kTransportFin = 0x80;
inline constexpr uint8_t kTransportFir = 0x40;
inline constexpr uint8_t kTransportSeqMask = 0x3F;

enum class TSegmentStatus : uint8_t {
  Ignored,   // no transport header at all (a frame without user data)
  Partial,   // taken; the fragment goes on in a later segment
  Complete,  // taken; Fragment() holds the whole application fragment
  Dropped,   // not taken: see the discard reason
};

// Why octets were thrown away. With a first segment that finds a partial
// fragment, the partial one is discarded and the new segment still taken.
enum class TReassemblyDiscard : uint8_t {
  None,
  OutOfSequence,    // a continuation whose sequence does not follow: partial fragment dropped
  WithoutFirst,     // a continuation with no fragment begun: the segment dropped
  RestartedByFirst, // a first segment while a fragment was open: partial fragment dropped
  TooLong,          // the fragment would pass kMaxFragmentSize: partial fragment dropped
  OtherSource,      // a continuation from an outstation whose own fragment was not begun,
                    // while another outstation's is open: the segment dropped
};

struct TSegmentOutcome {
  TSegmentStatus Status = TSegmentStatus::Ignored;
  TReassemblyDiscard Discard = TReassemblyDiscard::None;
};

// English text for a warning line about a discard; empty for None.
std::string_view ReassemblyDiscardText(TReassemblyDiscard reason);

class TTransportReassembly {
 public:
  // Feeds one segment: the user data of one link frame, transport header
  // first.
  TSegmentOutcome Push(std::span<const uint8_t> segment);

  // The completed fragment (application header first, no transport
  // header); valid from a Complete outcome until the next Push or Reset.
  std::span<const uint8_t> Fragment() const { return {buffer_.data(), complete_ ? size_ : 0}; }

  // True while a fragment is begun and not yet complete.
  bool InProgress() const { return open_; }

  // Forgets any partial or completed fragment.
  void Reset();

 private:
  std::array<uint8_t, kMaxFragmentSize> buffer_{};
  size_t size_ = 0;
  uint8_t nextSeq_ = 0;
  bool open_ = false;
  bool complete_ = false;
};

// The reassembly of every outstation one data source hears, keyed by the
// link addresses of the frames, so that segments of different outstations
// on one line never join. Each entry also keeps the octets of the frames
// its fragment came in. A bounded table: the entry used longest ago makes
// room for a new outstation.
class TReassemblyTable {
 public:
  static constexpr size_t kMaxEntries = 16;

  struct TEntry {
    uint16_t Src = 0;
    uint16_t Dest = 0;
    TTransportReassembly Reassembly;
    std::string Frames;  // the frames of the fragment being joined, as received
    uint64_t LastUse = 0;
  };

  struct TPushed {
    TSegmentOutcome Outcome;
    TEntry* Entry = nullptr;  // the entry the segment went to
  };
  // Feeds the segment of a frame from src to dest, whose octets are frame.
  // With a Complete outcome, the entry's Reassembly holds the fragment and
  // its Frames the octets it came in.
  TPushed Push(uint16_t src, uint16_t dest, std::span<const uint8_t> frame, std::span<const uint8_t> segment);
  // Forgets the partial fragment of src to dest (a segment of it was lost).
  void Discard(uint16_t src, uint16_t dest);
  void Reset() { entries_.clear(); }

 private:
  TEntry& For(uint16_t src, uint16_t dest);
  bool OtherInProgress(const TEntry& entry) const;

  std::vector<std::unique_ptr<TEntry>> entries_;
  uint64_t uses_ = 0;
};

}  // namespace zym

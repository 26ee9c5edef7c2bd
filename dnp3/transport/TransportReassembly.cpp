/*
 * Gives log text for discard reasons, runs the segment state machine of one reassembly, and keeps
 * a bounded table of reassemblies keyed by source and destination. The table's Push finds or
 * creates the entry, feeds it the segment, and keeps the frame octets of every segment taken.
 */
#include "dnp3/transport/TransportReassembly.h"

#include <algorithm>
#include <cstring>

namespace zym {

std::string_view ReassemblyDiscardText(TReassemblyDiscard reason) {
  switch (reason) {
    case TReassemblyDiscard::None: return {};
    case TReassemblyDiscard::OutOfSequence: return "Transport segment out of sequence, partial fragment discarded";
    case TReassemblyDiscard::WithoutFirst: return "Transport segment without a first segment discarded";
    case TReassemblyDiscard::RestartedByFirst: return "New first transport segment, partial fragment discarded";
    case TReassemblyDiscard::TooLong: return "Application fragment longer than 2048 octets discarded";
    case TReassemblyDiscard::OtherSource:
      return "Transport segment continuing another outstation's fragment discarded";
  }
  return {};
}

void TTransportReassembly::Reset() {
  size_ = 0;
  open_ = false;
  complete_ = false;
}

TSegmentOutcome TTransportReassembly::Push(std::span<const uint8_t> segment) {
  // Cleared first, so Fragment() is empty after any later push, even one that returns early or is
  // ignored.
  complete_ = false;
  if (segment.empty()) return {TSegmentStatus::Ignored, TReassemblyDiscard::None};
  const uint8_t header = segment[0];
  const std::span<const uint8_t> payload = segment.subspan(1);
  const uint8_t seq = header & kTransportSeqMask;
  TReassemblyDiscard discard = TReassemblyDiscard::None;

  // A first segment is taken whatever its sequence number; an open partial fragment is thrown
  // away, and the new segment is still reported with RestartedByFirst.
  if (header & kTransportFir) {
    if (open_) discard = TReassemblyDiscard::RestartedByFirst;
    size_ = 0;
    open_ = true;
  } else if (!open_) {
    return {TSegmentStatus::Dropped, TReassemblyDiscard::WithoutFirst};
  } else if (seq != nextSeq_) {
    Reset();
    return {TSegmentStatus::Dropped, TReassemblyDiscard::OutOfSequence};
  }

  // Comparing against the room left means the sum never overflows and size_ never passes
  // kMaxFragmentSize: with 2040 octets held, 8 remain, so a 9-octet payload drops the whole
  // fragment.
  if (payload.size() > kMaxFragmentSize - size_) {
    Reset();
    return {TSegmentStatus::Dropped, TReassemblyDiscard::TooLong};
  }
  if (!payload.empty()) std::memcpy(buffer_.data() + size_, payload.data(), payload.size());
  size_ += payload.size();
  // Wraps from 63 back to 0.
  nextSeq_ = static_cast<uint8_t>((seq + 1) & kTransportSeqMask);

  if (header & kTransportFin) {
    open_ = false;
    complete_ = true;
    return {TSegmentStatus::Complete, discard};
  }
  return {TSegmentStatus::Partial, discard};
}

TReassemblyTable::TEntry& TReassemblyTable::For(uint16_t src, uint16_t dest) {
  // Every lookup ticks the counter, so the smallest LastUse marks the entry used longest ago.
  ++uses_;
  for (auto& e : entries_)
    if (e->Src == src && e->Dest == dest) {
      e->LastUse = uses_;
      return *e;
    }
  // Erasing the evicted entry loses its partial fragment and frames.
  if (entries_.size() >= kMaxEntries) {
    const auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                         [](const auto& a, const auto& b) { return a->LastUse < b->LastUse; });
    entries_.erase(oldest);
  }
  auto& e = entries_.emplace_back(std::make_unique<TEntry>());
  e->Src = src;
  e->Dest = dest;
  e->LastUse = uses_;
  return *e;
}

bool TReassemblyTable::OtherInProgress(const TEntry& entry) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const auto& e) { return e.get() != &entry && e->Reassembly.InProgress(); });
}

TReassemblyTable::TPushed TReassemblyTable::Push(uint16_t src, uint16_t dest, std::span<const uint8_t> frame,
                                                 std::span<const uint8_t> segment) {
  TEntry& e = For(src, dest);
  // Done before the push, so Frames hold only the frames of the fragment now begun.
  if (!segment.empty() && (segment[0] & kTransportFir)) e.Frames.clear();
  TSegmentOutcome outcome = e.Reassembly.Push(segment);
  if (outcome.Status == TSegmentStatus::Dropped) {
    e.Frames.clear();
    // A continuation with no fragment of its own is reported as OtherSource when some other entry
    // is mid-fragment.
    if (outcome.Discard == TReassemblyDiscard::WithoutFirst && OtherInProgress(e))
      outcome.Discard = TReassemblyDiscard::OtherSource;
  } else if (outcome.Status != TSegmentStatus::Ignored) {
    e.Frames.append(reinterpret_cast<const char*>(frame.data()), frame.size());
  }
  return {outcome, &e};
}

void TReassemblyTable::Discard(uint16_t src, uint16_t dest) {
  for (auto& e : entries_)
    if (e->Src == src && e->Dest == dest) {
      e->Reassembly.Reset();
      e->Frames.clear();
    }
}

}  // namespace zym

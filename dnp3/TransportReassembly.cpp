/*
 * Rebuilds one application fragment from transport segments. Push reads each segment's header
 * octet for FIR, FIN and sequence, appends the payload to buffer_, and returns a status with any
 * discard reason. ReassemblyDiscardText turns that reason into a log line. Between calls it keeps
 * the open flag, the octets gathered and the sequence expected next.
 */
#include "dnp3/TransportReassembly.h"

#include <cstring>

namespace zym {

std::string_view ReassemblyDiscardText(TReassemblyDiscard reason) {
  switch (reason) {
    case TReassemblyDiscard::None: return {};
    case TReassemblyDiscard::OutOfSequence: return "Transport segment out of sequence, partial fragment discarded";
    case TReassemblyDiscard::WithoutFirst: return "Transport segment without a first segment discarded";
    case TReassemblyDiscard::RestartedByFirst: return "New first transport segment, partial fragment discarded";
    case TReassemblyDiscard::TooLong: return "Application fragment longer than 2048 octets discarded";
  }
  // Reached only for a value outside the enumerators.
  return {};
}

void TTransportReassembly::Reset() {
  size_ = 0;
  open_ = false;
  complete_ = false;
}

TSegmentOutcome TTransportReassembly::Push(std::span<const uint8_t> segment) {
  // complete_ is true only right after the segment that finished a fragment.
  complete_ = false;
  if (segment.empty()) return {TSegmentStatus::Ignored, TReassemblyDiscard::None};
  const uint8_t header = segment[0];
  const std::span<const uint8_t> payload = segment.subspan(1);
  const uint8_t seq = header & kTransportSeqMask;
  TReassemblyDiscard discard = TReassemblyDiscard::None;

  // A FIR segment starts over at any sequence; an open fragment is dropped but reported only as
  // this outcome's discard, and the new segment is still taken.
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

  // Written as a subtraction so the sum cannot overflow, which holds because size_ never exceeds
  // kMaxFragmentSize.
  if (payload.size() > kMaxFragmentSize - size_) {
    Reset();
    return {TSegmentStatus::Dropped, TReassemblyDiscard::TooLong};
  }
  if (!payload.empty()) std::memcpy(buffer_.data() + size_, payload.data(), payload.size());
  size_ += payload.size();
  nextSeq_ = static_cast<uint8_t>((seq + 1) & kTransportSeqMask);

  if (header & kTransportFin) {
    open_ = false;
    complete_ = true;
    return {TSegmentStatus::Complete, discard};
  }
  return {TSegmentStatus::Partial, discard};
}

}  // namespace zym

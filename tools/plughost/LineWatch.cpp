/*
 * Counts and traces the DNP3 link frames that go out on one line and come back on it. Sent splits
 * the written octets into frames and counts each request that starts a fragment as a poll.
 * Received joins octets cut between reads in partial_, scans them into frames, and counts CRC
 * errors, unsolicited events, and the response that matches the one request waiting. All state
 * sits under lock_, which Sent, Received, Reopened and Counts take; ReceivedFrames and
 * ReceivedFrame run only inside Received's lock.
 */
#include "LineWatch.h"

#include <cstdio>
#include <ctime>

#include "dnp3/AppHeader.h"

namespace plughost {

namespace {

// The transport header's first-segment bit.
constexpr uint8_t kTransportFir = 0x40;

// Only primary frames with a user-data function carry a transport segment; acknowledgements and
// other link-service frames do not.
bool CarriesUserData(const zym::TLinkFrame& frame) {
  return frame.Primary() &&
         (frame.Function() == zym::kLinkConfirmedUserData || frame.Function() == zym::kLinkUnconfirmedUserData);
}

}  // namespace

std::string CountsText(const TLineCounts& c) {
  return std::to_string(c.Polls) + " polls, " + std::to_string(c.Answers) + " answers, " +
         std::to_string(c.Timeouts) + " timeouts, " + std::to_string(c.CrcErrors) + " CRC errors, " +
         std::to_string(c.Events) + " events";
}

std::string TraceText(std::chrono::system_clock::time_point at, uint32_t port, bool sent,
                      std::span<const uint8_t> frame, bool crcOk) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[40];
  const size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  // The milliseconds go after strftime's seconds: at 1234 ms past a whole second, the stamp gets
  // ".234Z".
  std::snprintf(stamp + n, sizeof stamp - n, ".%03dZ", static_cast<int>(ms % 1000));
  std::string text = std::string(stamp) + " port " + std::to_string(port) + (sent ? " sent" : " received");
  static const char kDigits[] = "0123456789ABCDEF";
  for (const uint8_t octet : frame) {
    text += ' ';
    text += kDigits[octet >> 4];
    text += kDigits[octet & 0x0F];
  }
  if (!crcOk) text += " (bad CRC)";
  return text;
}

std::optional<std::pair<uint8_t, uint8_t>> TLineWatch::FragmentStart(const zym::TLinkFrame& frame, bool& crcOk) {
  // A frame without user data keeps crcOk true, so it is never counted as a CRC error.
  crcOk = true;
  if (!CarriesUserData(frame)) return std::nullopt;
  // userData_ is reused for each frame, so its buffer is not allocated again.
  zym::GatherUserData(frame.Octets, userData_);
  crcOk = userData_.CrcOk;
  const std::vector<uint8_t>& data = userData_.Data;
  // Transport header, application control, function code.
  if (!crcOk || data.size() < 3 || !(data[0] & kTransportFir)) return std::nullopt;
  // The function code is first and the application control second, so data[2] comes before
  // data[1].
  return std::make_pair(data[2], data[1]);
}

void TLineWatch::Sent(std::span<const uint8_t> octets) {
  std::lock_guard<std::mutex> guard(lock_);
  for (size_t pos = 0;;) {
    const zym::TLinkScan scan = zym::ScanLink(octets, pos);
    if (scan.Kind != zym::TLinkScanKind::Frame) break;
    const zym::TLinkFrame frame = zym::LinkFrameAt(octets, scan);
    pos = scan.Offset + scan.Length;
    if (trace_) trace_(true, frame.Octets, true);
    bool crcOk;
    const auto start = FragmentStart(frame, crcOk);
    // Confirms neither count as polls nor replace the request that waits.
    if (!start || start->first == zym::kFunctionConfirm) continue;
    ++counts_.Polls;
    // One request waits at a time: a request that still waits has had its
    // time.
    if (waiting_) ++counts_.Timeouts;
    // The answer must come from frame.Dest and carry this sequence.
    waiting_ = TWaiting{frame.Dest, zym::AppSequence(start->second)};
  }
}

void TLineWatch::ReceivedFrame(const zym::TLinkFrame& frame) {
  bool crcOk;
  const auto start = FragmentStart(frame, crcOk);
  if (trace_) trace_(false, frame.Octets, crcOk);
  if (!crcOk) ++counts_.CrcErrors;
  // Only the first fragment of an outstation's response counts, so a response in several fragments
  // counts once.
  if (!start || frame.FromMaster() || !(start->second & zym::kAppFir)) return;
  if (start->first == zym::kFunctionUnsolicitedResponse) {
    ++counts_.Events;
  } else if (start->first == zym::kFunctionResponse && waiting_ && waiting_->Outstation == frame.Src &&
             waiting_->Sequence == zym::AppSequence(start->second)) {
    ++counts_.Answers;
    waiting_.reset();
  }
}

// The frames in octets; returns where the octets not yet used begin.
size_t TLineWatch::ReceivedFrames(std::span<const uint8_t> octets) {
  for (size_t pos = 0;;) {
    const zym::TLinkScan scan = zym::ScanLink(octets, pos);
    switch (scan.Kind) {
      case zym::TLinkScanKind::None:
      case zym::TLinkScanKind::NeedMore:
        // For None and NeedMore, the offset is where the octets not yet used begin; Received keeps
        // them in partial_.
        return scan.Offset;
      case zym::TLinkScanKind::BadHeader:
        ++counts_.CrcErrors;
        if (trace_) trace_(false, zym::LinkFrameAt(octets, scan).Octets, false);
        // Scanning resumes two octets past the start of the bad header, so the next frame start
        // found is further on.
        pos = scan.Offset + 2;
        break;
      case zym::TLinkScanKind::Frame:
        ReceivedFrame(zym::LinkFrameAt(octets, scan));
        pos = scan.Offset + scan.Length;
        break;
    }
  }
}

void TLineWatch::Received(std::span<const uint8_t> octets) {
  std::lock_guard<std::mutex> guard(lock_);
  if (partial_.empty()) {
    // The usual case: the read holds whole frames, and nothing is copied.
    const size_t used = ReceivedFrames(octets);
    // Only the tail that is not yet a whole frame is copied.
    partial_.assign(octets.begin() + static_cast<ptrdiff_t>(used), octets.end());
  } else {
    partial_.insert(partial_.end(), octets.begin(), octets.end());
    const size_t used = ReceivedFrames(partial_);
    // What was used is dropped; what is left is the start of a frame still arriving.
    partial_.erase(partial_.begin(), partial_.begin() + static_cast<ptrdiff_t>(used));
  }
  // What waits for its end is at most one frame.
  if (partial_.size() > zym::LinkFrameLength(0xFF)) partial_.clear();
}

void TLineWatch::Reopened() {
  std::lock_guard<std::mutex> guard(lock_);
  // Without this, the next request would count a timeout, and octets from the old connection would
  // join the new one's.
  waiting_.reset();
  partial_.clear();
}

TLineCounts TLineWatch::Counts() const {
  std::lock_guard<std::mutex> guard(lock_);
  return counts_;
}

}  // namespace plughost

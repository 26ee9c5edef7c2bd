/*
 * Watches one data source's line. Sent splits outgoing octets into link frames, counts polls and
 * confirms, and starts a round-trip wait for each request. Received keeps incoming octets until
 * whole frames are there, checks their CRCs, joins each outstation's transport segments, and
 * matches a response's sequence to the waiting request. Every public method takes lock_, so Counts
 * can be read from another thread while the port's thread feeds frames. Reopened drops the waiting
 * request, the partial frame and the joins, so a new connection starts with none of the old one's
 * octets.
 */
#include "ports/LineWatch.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "dnp3/app/AppHeader.h"

namespace plughost {

namespace {

// The transport header's first-segment bit.
constexpr uint8_t kTransportFir = 0x40;

// Only primary frames with a user-data function carry transport segments; other link frames are
// traced but never counted as polls, confirms or answers.
bool CarriesUserData(const zym::TLinkFrame& frame) {
  return frame.Primary() &&
         (frame.Function() == zym::kLinkConfirmedUserData || frame.Function() == zym::kLinkUnconfirmedUserData);
}

// Outstations whose segments are joined at once on one line; the one heard
// longest ago makes room for another.
constexpr size_t kMaxJoins = 16;

// Microseconds as milliseconds with three decimals: 1204 us gives "1.204".
std::string Milliseconds(std::chrono::microseconds us) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(us.count()) / 1000.0);
  return text;
}

}  // namespace

void TRoundTrip::Add(std::chrono::microseconds took) {
  // The first sample sets both bounds; Min starts at zero and would otherwise never rise.
  Min = Count == 0 ? took : std::min(Min, took);
  Max = Count == 0 ? took : std::max(Max, took);
  Sum += took;
  ++Count;
}

bool IsEventGroup(uint8_t group) {
  switch (group) {
    case 2: case 4: case 11: case 13: case 22: case 23: case 32: case 33: case 42: case 43: case 88: case 111:
    case 113: case 122:
      return true;
    default:
      return false;
  }
}

std::string CountsText(const TLineCounts& c) {
  std::string text = std::to_string(c.Polls) + " polls, " + std::to_string(c.Answers) + " answers, " +
                     std::to_string(c.Timeouts) + " timeouts, " + std::to_string(c.CrcErrors) + " CRC errors, " +
                     std::to_string(c.Events) + " events, " + std::to_string(c.Unsolicited) + " unsolicited, " +
                     std::to_string(c.Confirms) + " confirms, " + std::to_string(c.DiscardedFragments) +
                     " discarded fragments, " + std::to_string(c.Reconnects) + " reconnects, last IIN ";
  // Printed as four hex digits, IIN1 first: IIN1 0x90 and IIN2 0x00 give "9000".
  if (c.LastIin) {
    char iin[8];
    std::snprintf(iin, sizeof iin, "%04X", *c.LastIin);
    text += iin;
  } else {
    text += '-';
  }
  text += ", round trip ";
  // Without an answered request there is no min, mean or max, so "-" stands for all three.
  if (c.RoundTrip.Count)
    text += Milliseconds(c.RoundTrip.Min) + "/" + Milliseconds(c.RoundTrip.Mean()) + "/" +
            Milliseconds(c.RoundTrip.Max) + " ms";
  else
    text += '-';
  return text;
}

TLineWatch::TLineWatch(TTrace trace, TClock clock) : trace_(std::move(trace)), clock_(std::move(clock)) {
  // An empty clock falls back to the steady clock, so clock_ is never called empty.
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

TLineWatch::~TLineWatch() = default;

std::string TraceText(std::chrono::system_clock::time_point at, uint32_t port, bool sent,
                      std::span<const uint8_t> frame, bool crcOk) {
  // Whole milliseconds since the epoch, split into seconds for strftime and a remainder: 5123 ms
  // gives second 5 and ".123Z".
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  // gmtime_r fills the caller's tm, so traces from several port threads share no static buffer.
  gmtime_r(&seconds, &utc);
  char stamp[40];
  const size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  // strftime returns how many characters it wrote, so the milliseconds are appended right after
  // them in the same buffer.
  std::snprintf(stamp + n, sizeof stamp - n, ".%03dZ", static_cast<int>(ms % 1000));
  std::string text = std::string(stamp) + " port " + std::to_string(port) + (sent ? " sent" : " received");
  static const char kDigits[] = "0123456789ABCDEF";
  // Each octet becomes a space and two uppercase hex digits: 0x05 gives " 05".
  for (const uint8_t octet : frame) {
    text += ' ';
    text += kDigits[octet >> 4];
    text += kDigits[octet & 0x0F];
  }
  if (!crcOk) text += " (bad CRC)";
  return text;
}

std::optional<std::pair<uint8_t, uint8_t>> TLineWatch::FragmentStart(const zym::TLinkFrame& frame, bool& crcOk) {
  // crcOk starts true, so a frame that carries no user data counts as good.
  crcOk = true;
  if (!CarriesUserData(frame)) return std::nullopt;
  // Fills userData_, which is reused from frame to frame, with the frame's data and the CRC
  // verdict of its blocks.
  zym::GatherUserData(frame.Octets, userData_);
  crcOk = userData_.CrcOk;
  const std::vector<uint8_t>& data = userData_.Data;
  // Transport header, application control, function code.
  if (!crcOk || data.size() < 3 || !(data[0] & kTransportFir)) return std::nullopt;
  // data[2] is the function code and data[1] the application control octet; callers read them as
  // first and second.
  return std::make_pair(data[2], data[1]);
}

void TLineWatch::Sent(std::span<const uint8_t> octets) {
  std::lock_guard<std::mutex> guard(lock_);
  // A write may hold several frames; the scan stops at the first thing that is not a whole frame.
  for (size_t pos = 0;;) {
    const zym::TLinkScan scan = zym::ScanLink(octets, pos);
    if (scan.Kind != zym::TLinkScanKind::Frame) break;
    const zym::TLinkFrame frame = zym::LinkFrameAt(octets, scan);
    pos = scan.Offset + scan.Length;
    // Outgoing frames are traced with crcOk true.
    if (trace_) trace_(true, frame.Octets, true);
    bool crcOk;
    const auto start = FragmentStart(frame, crcOk);
    if (!start) continue;
    // Application confirms are counted apart; they are no poll and start no wait.
    if (start->first == zym::kFunctionConfirm) {
      ++counts_.Confirms;
      continue;
    }
    ++counts_.Polls;
    // One request waits at a time: a request that still waits has had its
    // time.
    if (waiting_) {
      ++counts_.Timeouts;
      counts_.Answering = false;
    }
    // The response that ResponseBegun matches against this wait must come from this destination
    // and carry this sequence.
    waiting_ = TWaiting{frame.Dest, zym::AppSequence(start->second), clock_()};
  }
}

void TLineWatch::ReceivedFrame(const zym::TLinkFrame& frame) {
  const bool data = CarriesUserData(frame);
  if (data) zym::GatherUserData(frame.Octets, userData_);
  // A frame without user data has no data blocks to fail, so it counts as good here.
  const bool crcOk = !data || userData_.CrcOk;
  if (trace_) trace_(false, frame.Octets, crcOk);
  if (!crcOk) ++counts_.CrcErrors;
  // Only outstation frames with good, non-empty data go on to joining and matching.
  if (!data || !crcOk || frame.FromMaster() || userData_.Data.empty()) return;
  Joined(frame.Src, userData_.Data);
  ResponseBegun(frame.Src, userData_.Data);
}

// The outstation's segments joined as the plug-in joins them: a fragment
// that cannot be completed is one the plug-in discards too.
void TLineWatch::Joined(uint16_t outstation, std::span<const uint8_t> segment) {
  // joins_ is kept with the most recently heard outstation first, so the back holds the one heard
  // longest ago.
  auto it = std::find_if(joins_.begin(), joins_.end(), [&](const auto& j) { return j->Outstation == outstation; });
  if (it == joins_.end()) {
    // At kMaxJoins outstations, the back entry is dropped together with any fragment it was
    // joining.
    if (joins_.size() == kMaxJoins) joins_.pop_back();
    joins_.insert(joins_.begin(), std::make_unique<TJoin>(TJoin{outstation, {}}));
    it = joins_.begin();
  } else if (it != joins_.begin()) {
    std::rotate(joins_.begin(), it, it + 1);  // the last heard first
    it = joins_.begin();
  }
  // Each push whose result reports a discard counts one discarded fragment.
  if ((*it)->Reassembly.Push(segment).Discard != zym::TReassemblyDiscard::None) ++counts_.DiscardedFragments;
}

// The first segment of a response: transport header, application control,
// function code, IIN1, IIN2, then the first object's group.
void TLineWatch::ResponseBegun(uint16_t outstation, std::span<const uint8_t> segment) {
  // Only a segment that begins both a transport sequence and an application fragment starts a
  // response; later segments of the same fragment are skipped.
  if (segment.size() < 3 || !(segment[0] & kTransportFir) || !(segment[1] & zym::kAppFir)) return;
  const uint8_t function = segment[2];
  if (function != zym::kFunctionResponse && function != zym::kFunctionUnsolicitedResponse) return;
  // IIN1 goes in the high octet: 0x90 and 0x00 give 0x9000.
  if (segment.size() >= 5) counts_.LastIin = static_cast<uint16_t>(segment[3] << 8 | segment[4]);
  // Only the first object's group is checked, so events that come after a static object are not
  // counted.
  if (segment.size() >= 6 && IsEventGroup(segment[5])) ++counts_.Events;
  // An unsolicited response leaves waiting_ as it is, so the request still waits for its own
  // answer.
  if (function == zym::kFunctionUnsolicitedResponse) {
    ++counts_.Unsolicited;
    counts_.Answering = true;
  } else if (waiting_ && waiting_->Outstation == outstation && waiting_->Sequence == zym::AppSequence(segment[1])) {
    ++counts_.Answers;
    counts_.Answering = true;
    // The wait ends here, so a later response with the same sequence adds no second answer or
    // round trip.
    counts_.RoundTrip.Add(std::chrono::duration_cast<std::chrono::microseconds>(clock_() - waiting_->Sent));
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
        // None and NeedMore both give back where the unused octets begin; the caller keeps the
        // octets from there for the next read.
        return scan.Offset;
      case zym::TLinkScanKind::BadHeader:
        ++counts_.CrcErrors;
        if (trace_) trace_(false, zym::LinkFrameAt(octets, scan).Octets, false);
        // After a bad header the scan moves on by only two octets, so a frame that begins inside
        // the damaged one is still found.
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
    // Octets past the last whole frame are copied into partial_ so they can be joined with the
    // next read.
    partial_.assign(octets.begin() + static_cast<ptrdiff_t>(used), octets.end());
  } else {
    // A cut frame is completed by appending the new read and scanning again from the buffer's
    // start.
    partial_.insert(partial_.end(), octets.begin(), octets.end());
    const size_t used = ReceivedFrames(partial_);
    partial_.erase(partial_.begin(), partial_.begin() + static_cast<ptrdiff_t>(used));
  }
  // What waits for its end is at most one frame.
  if (partial_.size() > zym::LinkFrameLength(0xFF)) partial_.clear();
}

void TLineWatch::Reopened() {
  std::lock_guard<std::mutex> guard(lock_);
  // The waiting request is dropped without counting a timeout, and the old connection's partial
  // octets and joins cannot mix with the new one's.
  waiting_.reset();
  partial_.clear();
  joins_.clear();
  ++counts_.Reconnects;
}

TLineCounts TLineWatch::Counts() const {
  std::lock_guard<std::mutex> guard(lock_);
  // Returns a copy taken under the lock, so the reader gets one consistent set of counts.
  return counts_;
}

}  // namespace plughost

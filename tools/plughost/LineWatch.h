#pragma once
// What plughost sees of one data source's line: the frames that go out to
// the outstation and the octets that come back. It keeps the figures of the
// closing counters line and hands each frame to the trace when there is one.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dnp3/LinkFrame.h"

namespace plughost {

struct TLineCounts {
  uint64_t Polls = 0;      // requests sent (confirms and link frames are none)
  uint64_t Answers = 0;    // responses that carry the sequence of the request waiting
  uint64_t Timeouts = 0;   // requests followed by the next one before their answer came
  uint64_t CrcErrors = 0;  // received frames whose header or a data block fails its CRC
  uint64_t Events = 0;     // unsolicited responses
};

// "12 polls, 12 answers, 0 timeouts, 0 CRC errors, 3 events"
std::string CountsText(const TLineCounts& counts);

// A trace line: "2026-12-15T07:13:17.123Z port 1 sent 05 64 ..." (UTC), with
// "received" for the other direction and " (bad CRC)" after a damaged frame.
std::string TraceText(std::chrono::system_clock::time_point at, uint32_t port, bool sent,
                      std::span<const uint8_t> frame, bool crcOk);

class TLineWatch {
 public:
  // A frame on its way out (sent) or in; crcOk is false for a received frame
  // whose header or a data block fails its CRC.
  using TTrace = std::function<void(bool sent, std::span<const uint8_t> frame, bool crcOk)>;

  // trace empty: frames are counted, not traced.
  explicit TLineWatch(TTrace trace = {}) : trace_(std::move(trace)) {}
  TLineWatch(const TLineWatch&) = delete;
  TLineWatch& operator=(const TLineWatch&) = delete;

  // Octets written to the port: whole frames. Any thread.
  void Sent(std::span<const uint8_t> octets);
  // Octets read from the port; a frame cut between two reads is joined.
  // Any thread, one read after another.
  void Received(std::span<const uint8_t> octets);
  // A new connection: the request that waited gets no answer on it, and
  // that is no timeout of the outstation's.
  void Reopened();
  TLineCounts Counts() const;

 private:
  struct TWaiting {
    uint16_t Outstation;
    uint8_t Sequence;
  };
  // The function code and the application control octet of a frame's
  // fragment when the frame carries user data with good CRCs and begins a
  // fragment; nothing otherwise. crcOk tells the CRC's verdict.
  std::optional<std::pair<uint8_t, uint8_t>> FragmentStart(const zym::TLinkFrame& frame, bool& crcOk);
  void ReceivedFrame(const zym::TLinkFrame& frame);
  size_t ReceivedFrames(std::span<const uint8_t> octets);

  TTrace trace_;
  mutable std::mutex lock_;
  TLineCounts counts_;
  std::optional<TWaiting> waiting_;
  std::vector<uint8_t> partial_;  // received octets that may begin a frame not all there yet
  zym::TLinkUserData userData_;   // kept from frame to frame
};

}  // namespace plughost

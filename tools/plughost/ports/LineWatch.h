#pragma once
// What plughost sees of one data source's line: the frames that go out to
// the outstation and the octets that come back. It keeps the figures of the
// data source's statistics and hands each frame to the trace when there is
// one.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dnp3/link/LinkFrame.h"
#include "dnp3/transport/TransportReassembly.h"

namespace plughost {

// From a request going out to its answer's first frame coming in.
struct TRoundTrip {
  uint64_t Count = 0;
  std::chrono::microseconds Min{0}, Max{0}, Sum{0};

  void Add(std::chrono::microseconds took);
  std::chrono::microseconds Mean() const { return Count ? Sum / static_cast<int64_t>(Count) : Sum; }
};

struct TLineCounts {
  uint64_t Polls = 0;      // requests sent (confirms and link frames are none)
  uint64_t Answers = 0;    // responses that carry the sequence of the request waiting
  uint64_t Timeouts = 0;   // requests followed by the next one before their answer came
  uint64_t CrcErrors = 0;  // received frames whose header or a data block fails its CRC
  uint64_t Events = 0;     // responses, solicited or not, whose first object is an event object
  uint64_t Unsolicited = 0;         // unsolicited responses
  uint64_t Confirms = 0;            // application confirms sent
  uint64_t DiscardedFragments = 0;  // fragments whose segments did not join (lost, out of order)
  uint64_t Reconnects = 0;          // times the port opened again after it had closed
  std::optional<uint16_t> LastIin;  // IIN1 << 8 | IIN2 of the last response
  bool Answering = false;           // the outstation answered its last request, or reported unsolicited
  TRoundTrip RoundTrip;             // of the answered requests
};

// "12 polls, 12 answers, 0 timeouts, 0 CRC errors, 3 events, 3 unsolicited,
// 3 confirms, 0 discarded fragments, 0 reconnects, last IIN 9000, round
// trip 1.204/2.113/5.020 ms" (min/mean/max; "-" where there is none yet)
std::string CountsText(const TLineCounts& counts);

// A trace line: "2026-12-15T07:13:17.123Z port 1 sent 05 64 ..." (UTC), with
// "received" for the other direction and " (bad CRC)" after a damaged frame.
std::string TraceText(std::chrono::system_clock::time_point at, uint32_t port, bool sent,
                      std::span<const uint8_t> frame, bool crcOk);

// Whether objects of the group report events (a change with its time or
// without), as opposed to static values.
bool IsEventGroup(uint8_t group);

class TLineWatch {
 public:
  // A frame on its way out (sent) or in; crcOk is false for a received frame
  // whose header or a data block fails its CRC.
  using TTrace = std::function<void(bool sent, std::span<const uint8_t> frame, bool crcOk)>;
  // The clock of the round trips; tests put their own.
  using TClock = std::function<std::chrono::steady_clock::time_point()>;

  // trace empty: frames are counted, not traced.
  explicit TLineWatch(TTrace trace = {}, TClock clock = {});
  ~TLineWatch();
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
    std::chrono::steady_clock::time_point Sent;
  };
  struct TJoin {  // the segments of one outstation
    uint16_t Outstation;
    zym::TTransportReassembly Reassembly;
  };
  // The function code and the application control octet of a frame's
  // fragment when the frame carries user data with good CRCs and begins a
  // fragment; nothing otherwise. crcOk tells the CRC's verdict.
  std::optional<std::pair<uint8_t, uint8_t>> FragmentStart(const zym::TLinkFrame& frame, bool& crcOk);
  void ReceivedFrame(const zym::TLinkFrame& frame);
  void Joined(uint16_t outstation, std::span<const uint8_t> segment);
  void ResponseBegun(uint16_t outstation, std::span<const uint8_t> segment);
  size_t ReceivedFrames(std::span<const uint8_t> octets);

  TTrace trace_;
  TClock clock_;
  mutable std::mutex lock_;
  TLineCounts counts_;
  std::optional<TWaiting> waiting_;
  std::vector<uint8_t> partial_;  // received octets that may begin a frame not all there yet
  zym::TLinkUserData userData_;   // kept from frame to frame
  std::vector<std::unique_ptr<TJoin>> joins_;
};

}  // namespace plughost

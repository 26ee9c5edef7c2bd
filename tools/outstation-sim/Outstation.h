#pragma once
// One outstation session: takes the octets a master sends, answers each
// READ (static objects, class 0, events of classes 1-3 with a confirmation
// asked for until it comes) in fragments of at most its fragment size, each
// fragment but the last sent only once the one before it is confirmed, and
// damages chosen responses on demand.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "DeviceState.h"
#include "PointDatabase.h"
#include "ResponseBuilder.h"
#include "ResponsePlan.h"
#include "dnp3/link/LinkFrame.h"

namespace sim {

// A fault applied to the answer to the n-th READ (At, from 1), or to every
// one (At 0); every fragment of that answer carries it.
struct TFault {
  enum TKind { BadHeaderCrc, BadBlockCrc, Split, Merge, Garbage, Silence, Delay, Iin2, Cut } Kind;
  uint32_t Arg = 0;
  uint64_t At = 0;
};

// Octets of garbage before each frame at most: noise to resynchronise on,
// not a load that could exhaust the simulator's memory.
inline constexpr uint32_t kMaxGarbage = 65535;

// "kind[:arg]@n" or "kind[:arg]@*"; kinds: bad-header-crc, bad-block-crc,
// split[:ms], merge, garbage[:octets], silence, delay:ms, iin2:bits,
// cut[:octets] (that many octets of the answer, half without a number,
// then the connection closes).
std::optional<TFault> ParseFault(const std::string& text, std::string& error);

// The largest fragment a master takes in.
inline constexpr size_t kDefaultFragmentSize = 2048;

struct TOutstationConfig {
  uint16_t Address = 10;
  uint32_t ChangeEvery = 0;   // change values before every n-th READ (0: never)
  uint32_t CloseAfter = 0;    // close the connection after the n-th READ answered
  size_t FragmentSize = kDefaultFragmentSize;  // octets of an application fragment at most
  bool Restarted = false;      // start with IIN1.7 and IIN1.4 set, as a device after a restart
  int64_t ClockOffsetMs = 0;   // the outstation's clock against the system's at start
  size_t EventBuffer = 0;      // events kept at most (0: no limit); more overflow it
  std::vector<TFault> Faults;
};

// What to put on the wire: octets after a pause, or the end of the connection.
struct TWrite {
  uint32_t DelayMs = 0;
  TBytes Octets;
  bool Close = false;
};

struct TOutstationStats {
  uint64_t Reads = 0, Confirms = 0, LinkAcks = 0, LinkNacks = 0, BadFrames = 0;
  uint64_t EventsConfirmed = 0;
};

class TOutstation {
 public:
  TOutstation(TPointDatabase db, TOutstationConfig config);

  // Octets from the master; returns the writes that answer them.
  std::vector<TWrite> Receive(std::span<const uint8_t> octets, uint64_t nowMs);
  // Called now and then by the connection: an unsolicited response with
  // the events of the classes the master enabled, when there are any and no
  // other response is under way; sent again until confirmed.
  std::vector<TWrite> Poll(uint64_t nowMs);
  // A new connection: partial input and an unconfirmed response, with what
  // was left of it to send, are forgotten (their events stay queued).
  void Reconnect();

  const TOutstationStats& Stats() const { return stats_; }
  TPointDatabase& Database() { return db_; }
  const TDeviceState& Device() const { return device_; }
  // One line per request, fragment sent and confirmation, for a log.
  std::vector<std::string> TakeNotes();

 private:
  // The answer to a READ while it is being sent.
  struct TSending {
    TResponsePlan Plan;
    uint16_t Master = 0;
    uint64_t Read = 0;  // which READ it answers, from 1
    uint8_t Iin2 = 0;   // what was wrong with the request, told in every fragment
    uint8_t Seq = 0;    // application sequence of the next fragment
    bool First = true;
  };

  void HandleFrame(const zym::TLinkFrame& link, uint64_t nowMs, std::vector<TWrite>& writes);
  void HandleConfirm(uint8_t seq, std::vector<TWrite>& writes);
  void HandleUnsolicitedConfirm(uint8_t seq);
  // Removes the events of these ids from the database; how many went.
  size_t RemoveEvents(const std::vector<uint32_t>& ids);
  bool InUnsolicitedReport(const TEvent& e) const;
  void HandleRead(const TAppRequest& request, uint16_t master, uint64_t nowMs, std::vector<TWrite>& writes);
  void SendNextFragment(std::vector<TWrite>& writes);
  uint8_t EventClassesWaiting() const;
  void ApplyFaults(std::vector<TBytes> frames, uint64_t response, std::vector<TWrite>& writes);

  TPointDatabase db_;
  TOutstationConfig config_;
  TDeviceState device_;
  TBytes input_;
  uint8_t transportSeq_ = 0;
  std::optional<TSending> sending_;        // fragments still to send
  std::optional<uint8_t> awaitedConfirm_;  // sequence of the fragment sent with CON
  std::vector<uint32_t> sentEvents_;       // ids of the events in that fragment
  // Unsolicited reporting: the master it goes to (the last one heard), the
  // sequence of the report awaiting its confirmation and its events.
  uint16_t master_ = 0;
  uint8_t unsolicitedSeq_ = 0;
  std::optional<uint8_t> awaitedUnsolicited_;
  std::vector<uint32_t> unsolicitedEvents_;
  uint64_t unsolicitedSentMs_ = 0;
  TBytes unsolicitedOctets_;  // the report that waits for its confirmation
  TOutstationStats stats_;
  std::vector<std::string> notes_;
};

}  // namespace sim

#pragma once
// The master's watch over quiet links: an outstation from which no frame
// came for a keep-alive period is sent REQUEST LINK STATUS; when nothing
// answers within its response timeout, its link is reported silent, once
// for the whole silence, and the first frame after that reports it back.
// In between it is asked again once a period, so that a link that returns
// without sending on its own account is noticed as well.
//
// Pure: it does no I/O, takes no lock and reads no clock. The caller (the
// data source's queue) passes the tick, sends what Due asks for, logs what
// Due and Heard report, and sleeps until the tick Due names. Only
// outstations that the caller transmits to are tracked: a source that only
// listens sends nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zym {

// The default keep-alive period, and the one that switches the watch off.
inline constexpr uint32_t kDefaultKeepAliveMs = 60000;
inline constexpr uint32_t kKeepAliveOff = 0;

enum class TKeepAliveAct : uint8_t {
  AskLinkStatus,  // send REQUEST LINK STATUS to Address now
  ReportSilent,   // log SilentText(Address, WaitedMs) and count the silence
};

struct TKeepAliveAction {
  uint16_t Address = 0;
  TKeepAliveAct Act = TKeepAliveAct::AskLinkStatus;
  uint32_t WaitedMs = 0;  // ReportSilent: the response timeout that ran out
};

class TLinkKeepAlive {
 public:
  // Watches the link to `address` from `now` on (a known address keeps
  // its state and takes the new timeout). timeoutMs: how long a REQUEST
  // LINK STATUS waits for an answer (at least 1 ms).
  void Track(uint16_t address, uint32_t timeoutMs, uint64_t now);
  // Stops watching every address (the request list changes).
  void Clear();
  // The port opened again: every watched link starts afresh, its silence
  // counted from `now`, and no silence reported before is still open.
  void Reset(uint64_t now);

  // A valid frame (any function, any direction bit) came from `address`
  // at `now`. When it ends a silence that ReportSilent announced, returns
  // how long nothing had come (for BackText); otherwise nothing. An address
  // not watched is passed over.
  std::optional<uint64_t> Heard(uint16_t address, uint64_t now);

  // What to do at `now` for a keep-alive period of periodMs (kKeepAliveOff:
  // nothing ever): `actions` is cleared and filled, a ReportSilent before
  // the AskLinkStatus of the same address. An AskLinkStatus counts as sent
  // at `now`. Returns the tick at which Due has something to do next,
  // UINT64_MAX for never. Track and Reset may bring that tick forward, so
  // the caller asks again after them; Heard brings it forward only to a
  // period from now at the earliest (a link heard while its request waits
  // longer than a period). A call before that tick costs a comparison.
  uint64_t Due(uint64_t now, uint32_t periodMs, std::vector<TKeepAliveAction>& actions);

  size_t Size() const { return links_.size(); }

 private:
  enum class TPhase : uint8_t {
    Quiet,   // asks once HeardAt + period has passed
    Asked,   // reports silent once AskedAt + timeout has passed
    Silent,  // reported; asks again once AskedAt + period has passed
  };
  // Kept small: a data source may watch hundreds of outstations.
  struct TLink {
    uint64_t HeardAt = 0;  // the last frame, or when watching (re)started
    uint64_t AskedAt = 0;  // the last REQUEST LINK STATUS
    uint32_t TimeoutMs = 1;
    uint16_t Address = 0;
    TPhase Phase = TPhase::Quiet;
  };
  static_assert(sizeof(TLink) <= 24);

  // The link of address, or where it would go.
  std::vector<TLink>::iterator LowerBound(uint16_t address);
  TLink* Find(uint16_t address);
  // The next action of one link at now, if any, with the link moved on.
  static std::optional<TKeepAliveAction> Step(TLink& link, uint64_t now, uint32_t periodMs);
  // The tick of the link's next action.
  static uint64_t NextOf(const TLink& link, uint32_t periodMs);

  std::vector<TLink> links_;  // sorted by address
  // No link has anything to do before this tick with period periodMs_;
  // 0: not known, every link is looked at.
  uint64_t next_ = 0;
  uint32_t periodMs_ = kKeepAliveOff;
};

// The frame that asks outstation `outstation` for its link status, from
// the master at `master`: PRM and DIR set, function 9, no user data.
std::vector<uint8_t> RequestLinkStatusFrame(uint16_t outstation, uint16_t master);

// "Link to 10 silent: no LINK STATUS within 5000 ms"
std::string SilentText(uint16_t address, uint32_t waitedMs);
// "Link to 10 back after 65000 ms of silence"
std::string BackText(uint16_t address, uint64_t silentMs);

}  // namespace zym

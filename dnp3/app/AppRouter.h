#pragma once
// The application layer's routing of a reassembled fragment: which request
// it answers (the one waiting for its application sequence, or one that
// only listens and takes what it hears), whether it is an unsolicited
// report and whether that report was confirmed before and only sent again,
// whether it may be decoded after the next request went out, and after its
// delivery whether to confirm it. It keeps the last confirmed report of
// each outstation. It sends nothing and decodes nothing.
#include <cstdint>
#include <span>
#include <string>

#include "dnp3/link/LastOctets.h"
#include "dnp3/master/RequestItem.h"

namespace zym {

enum class TRouteKind : uint8_t {
  Skipped,         // a request or a confirm (another master's, an echo): nobody's
  TooShort,        // no response header: decoded for the request waiting, if any; ends no wait
  Report,          // an unsolicited response: decoded on its own account, belongs to no request
  RepeatedReport,  // a report confirmed before and sent again: confirmed again, not decoded again
  Answer,          // the response (or a fragment of it) of Request
  Stale,           // a response nobody waits for: dropped
};

struct TRoute {
  TRouteKind Kind = TRouteKind::Skipped;
  // Answer: the request it answers; TooShort: the request waiting, if any.
  TRequestItem* Request = nullptr;
  // Answer: the response ends its request's wait and asks for no confirm,
  // so it need not hold up the next request.
  bool MayWait = false;
  std::string Warning;  // RepeatedReport and Stale: what to tell
};

enum class TConfirmAction : uint8_t {
  None,      // not asked for, or the data source sends nothing to the outstation
  Confirm,   // its data reached the host, or it carries none
  Withhold,  // its data did not reach the host: the outstation keeps it
};

class TAppRouter {
 public:
  // The route of a fragment from src; `requests` in the order they are
  // matched (the master's own requests first, then the configured ones).
  TRoute Route(uint16_t src, std::span<const uint8_t> fragment, std::span<TRequestItem* const> requests) const;
  // Whether the fragment is confirmed now that its data was (`delivered`)
  // or was not handed to the host; a confirmed report is remembered.
  TConfirmAction AfterDelivery(uint16_t src, std::span<const uint8_t> fragment, bool delivered, bool transmits);
  // The port opened again: no report of the old connection is remembered.
  void Reset() { reports_.Clear(); }

  // The request that waits for an answer from src, or none.
  static TRequestItem* Waiting(uint16_t src, std::span<TRequestItem* const> requests);

 private:
  TLastOctets reports_;  // the last confirmed report with data, per outstation
};

}  // namespace zym

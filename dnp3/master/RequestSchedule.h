#pragma once
// When a request of the queue is due: one pure decision over the request's
// settings, its wait and its time-out record, used by every step of the
// queue that asks.
#include <cstdint>

#include "dnp3/master/RequestItem.h"

namespace zym {

enum class TRequestDue : uint8_t {
  Never,     // sends nothing more: listens only, too long for a frame, or sent once already
  Waiting,   // sent; its answer may still come until At
  TimedOut,  // sent; its wait ran out at At
  Due,       // to be sent now
  Later,     // to be sent at At
};

struct TDueState {
  TRequestDue State = TRequestDue::Never;
  uint64_t At = UINT64_MAX;
};

// How long a sent request waits: its own timeout, or the answer limit.
uint32_t WaitLimit(const TRequestItem& request);

TDueState RequestDue(const TRequestItem& request, uint64_t now);

// True for the states the queue must look at now (the others wait for At).
constexpr bool NeedsTheQueue(TRequestDue state) {
  return state == TRequestDue::Waiting || state == TRequestDue::TimedOut || state == TRequestDue::Due;
}

}  // namespace zym

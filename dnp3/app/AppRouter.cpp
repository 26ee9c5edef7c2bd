/*
 * Decides where a reassembled fragment goes. Route classifies it by function code, matches a
 * solicited response to a request by source address and application sequence, and flags repeated
 * unsolicited reports. AfterDelivery then decides the CONFIRM and records confirmed reports in
 * reports_, which Route consults for the next report.
 */
#include "dnp3/app/AppRouter.h"

#include "base/zymFormat.h"
#include "dnp3/app/AppConfirm.h"
#include "dnp3/app/AppHeader.h"

namespace zym {

namespace {

TRoute RouteOf(TRouteKind kind, TRequestItem* request = nullptr) {
  TRoute route;
  route.Kind = kind;
  route.Request = request;
  return route;
}

// In order, one that waits for this sequence or one that only listens.
TRequestItem* Answered(uint16_t src, uint8_t sequence, std::span<TRequestItem* const> requests) {
  // The first match in the list wins, so the order of requests decides which one takes a response;
  // a disabled request takes any sequence.
  for (TRequestItem* r : requests) {
    if (!AddressMatches(r->Params.Address, src)) continue;
    if (!r->Enabled || (r->Waiting && r->AwaitedSeq == sequence)) return r;
  }
  return nullptr;
}

}  // namespace

TRequestItem* TAppRouter::Waiting(uint16_t src, std::span<TRequestItem* const> requests) {
  for (TRequestItem* r : requests)
    if (r->Enabled && r->Waiting && AddressMatches(r->Params.Address, src)) return r;
  return nullptr;
}

TRoute TAppRouter::Route(uint16_t src, std::span<const uint8_t> fragment,
                         std::span<TRequestItem* const> requests) const {
  switch (FragmentKindOf(fragment)) {
    case TFragmentKind::Unsolicited: {
      // A report counts as repeated only if reports_ holds it, and AfterDelivery stores only
      // confirmed reports that carry objects.
      if (!reports_.Repeats(src, fragment)) return RouteOf(TRouteKind::Report);
      // Its data reached the host already: confirmed again, not twice in the data.
      TRoute route = RouteOf(TRouteKind::RepeatedReport);
      route.Warning = Format("Unsolicited response with sequence %d repeated, confirmed again and not decoded again",
                             AppSequence(fragment[0]));
      return route;
    }
    case TFragmentKind::Other:
      return RouteOf(TRouteKind::Skipped);
    case TFragmentKind::TooShort:
      // The fragment goes to the waiting request, if any, without its sequence being checked.
      return RouteOf(TRouteKind::TooShort, Waiting(src, requests));
    case TFragmentKind::Solicited:
      break;
  }
  const uint8_t control = fragment[0];
  const uint8_t sequence = AppSequence(control);
  TRequestItem* request = Answered(src, sequence, requests);
  if (!request) {
    TRoute route = RouteOf(TRouteKind::Stale);
    const TRequestItem* waiting = Waiting(src, requests);
    route.Warning = waiting ? Format("Response with sequence %d does not answer the request waiting for sequence %d, "
                                     "dropped",
                                     sequence, waiting->AwaitedSeq)
                            : Format("Response with sequence %d while no request waits, dropped", sequence);
    return route;
  }
  TRoute route = RouteOf(TRouteKind::Answer, request);
  // A non-final fragment, or one asking for a confirm, keeps the request from releasing the next
  // one; a listening (disabled) request never may.
  route.MayWait = request->Enabled && AppFinalFragment(control) && !AppConfirmRequested(control);
  return route;
}

TConfirmAction TAppRouter::AfterDelivery(uint16_t src, std::span<const uint8_t> fragment, bool delivered,
                                         bool transmits) {
  if (fragment.empty() || !AppConfirmRequested(fragment[0]) || !transmits) return TConfirmAction::None;
  // A confirmed fragment is gone from the outstation: only data that reached
  // the host (or a fragment without any) is confirmed.
  if (!delivered && CarriesObjects(fragment)) return TConfirmAction::Withhold;
  if ((fragment[0] & kAppUns) && CarriesObjects(fragment)) reports_.Remember(src, fragment);
  return TConfirmAction::Confirm;
}

}  // namespace zym

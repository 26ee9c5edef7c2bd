// Which request a fragment from an outstation answers, and whether it is
// confirmed once delivered.
#include "dnp3/app/AppRouter.h"

#include <gtest/gtest.h>

#include <vector>

namespace zym {
namespace {

using TBytes = std::vector<uint8_t>;

// Control, function, IIN, and one 30.1 point when `objects`.
TBytes Fragment(uint8_t control, uint8_t function = 0x81, bool objects = true) {
  // Two IIN bytes follow, left zero. By DNP3 rules, FIR is 0x80, FIN is 0x40, CON is 0x20, UNS is
  // 0x10 and the low four bits are the sequence, so 0xC5 is one complete fragment with sequence 5.
  TBytes f = {control, function, 0x00, 0x00};
  if (objects) f.insert(f.end(), {0x1E, 0x01, 0x00, 0x00, 0x00, 0x01, 0x05, 0x00, 0x00, 0x00});
  return f;
}

// Sets only the outstation address, the enabled and waiting flags, and the awaited sequence; other
// fields keep their defaults.
TRequestItem Request(uint16_t address, bool enabled, bool waiting, uint8_t awaited) {
  TRequestItem r;
  r.Params.Address = address;
  r.Enabled = enabled;
  r.Waiting = waiting;
  r.AwaitedSeq = awaited;
  return r;
}

TEST(AppRouter, AFragmentGoesToTheRequestWaitingForItsSequenceOrToOneThatListens) {
  // duty and polled both wait at address 10, for sequences 3 and 5. listener is disabled and not
  // waiting, at address 0. idle is enabled but waits for nothing.
  TRequestItem duty = Request(10, true, true, 3);
  TRequestItem polled = Request(10, true, true, 5);
  TRequestItem listener = Request(0, false, false, 0);
  TRequestItem idle = Request(10, true, false, 0);
  std::vector<TRequestItem*> all = {&duty, &polled, &listener};
  std::vector<TRequestItem*> polledOnly = {&polled};
  std::vector<TRequestItem*> none = {&idle};
  struct Case {
    const char* what;
    uint16_t src;
    TBytes fragment;
    const std::vector<TRequestItem*>* requests;
    TRouteKind kind;
    const TRequestItem* request;
    bool mayWait;
    const char* warning;
  } cases[] = {
      {"an unsolicited report", 10, Fragment(0xF1, 0x82), &all, TRouteKind::Report, nullptr, false, ""},
      {"a request of another master", 10, Fragment(0xC1, 0x01, false), &all, TRouteKind::Skipped, nullptr, false, ""},
      {"too short for a response", 10, {0xC5}, &all, TRouteKind::TooShort, &duty, false, ""},
      {"the master's own request first", 10, Fragment(0xC3), &all, TRouteKind::Answer, &duty, true, ""},
      {"a configured request", 10, Fragment(0xC5), &all, TRouteKind::Answer, &polled, true, ""},
      {"one asking for a confirm holds the next request up", 10, Fragment(0xE5), &all, TRouteKind::Answer, &polled,
       false, ""},
      {"so does one that is not the last fragment", 10, Fragment(0x85), &all, TRouteKind::Answer, &polled, false, ""},
      {"another outstation, to the listener", 11, Fragment(0xC5), &all, TRouteKind::Answer, &listener, false, ""},
      {"a sequence nobody waits for, with a listener", 10, Fragment(0xC7), &all, TRouteKind::Answer, &listener, false,
       ""},
      {"a sequence nobody waits for", 10, Fragment(0xC7), &polledOnly, TRouteKind::Stale, nullptr, false,
       "Response with sequence 7 does not answer the request waiting for sequence 5, dropped"},
      {"while no request waits", 10, Fragment(0xC7), &none, TRouteKind::Stale, nullptr, false,
       "Response with sequence 7 while no request waits, dropped"},
  };
  // Going by the table, a response goes to the request waiting for its sequence from that source,
  // else to the listener, else it is dropped as Stale with a warning. MayWait is true only for a
  // waiting request's final fragment that asks no confirm.
  const TAppRouter router;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TRoute route = router.Route(c.src, c.fragment, *c.requests);
    EXPECT_EQ(route.Kind, c.kind);
    EXPECT_EQ(route.Request, c.request);
    EXPECT_EQ(route.MayWait, c.mayWait);
    EXPECT_EQ(route.Warning, c.warning);
  }
}

TEST(AppRouter, OnlyDataThatReachedTheHostIsConfirmed) {
  struct Case {
    const char* what;
    TBytes fragment;
    bool delivered, transmits;
    TConfirmAction action;
  } cases[] = {
      {"no confirm asked for", Fragment(0xC5), true, true, TConfirmAction::None},
      {"a data source that only listens", Fragment(0xE5), true, false, TConfirmAction::None},
      {"delivered", Fragment(0xE5), true, true, TConfirmAction::Confirm},
      {"not delivered", Fragment(0xE5), false, true, TConfirmAction::Withhold},
      {"not delivered, but without data", Fragment(0xE5, 0x81, false), false, true, TConfirmAction::Confirm},
  };
  TAppRouter router;
  // A confirm is sent only when the fragment has CON set and the data source transmits. An
  // undelivered fragment is withheld unless it carries no objects.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(router.AfterDelivery(10, c.fragment, c.delivered, c.transmits), c.action);
  }
}

TEST(AppRouter, AReportSentAgainAfterItWasConfirmedIsOnlyConfirmedAgain) {
  TAppRouter router;
  // 0xF2 is an unsolicited single fragment asking for confirm, with sequence 2.
  const TBytes report = Fragment(0xF2, 0x82);
  ASSERT_EQ(router.Route(10, report, {}).Kind, TRouteKind::Report);
  EXPECT_EQ(router.AfterDelivery(10, report, false, true), TConfirmAction::Withhold);
  EXPECT_EQ(router.Route(10, report, {}).Kind, TRouteKind::Report) << "withheld: its data is news still";
  ASSERT_EQ(router.AfterDelivery(10, report, true, true), TConfirmAction::Confirm);
  // After a confirm, the router remembers the report per source address: 10 sending it again only
  // gets a fresh confirm, 11 sending it is new, and Reset forgets everything.
  const TRoute again = router.Route(10, report, {});
  EXPECT_EQ(again.Kind, TRouteKind::RepeatedReport);
  EXPECT_EQ(again.Warning, "Unsolicited response with sequence 2 repeated, confirmed again and not decoded again");
  EXPECT_EQ(router.Route(11, report, {}).Kind, TRouteKind::Report) << "another outstation's";
  router.Reset();
  EXPECT_EQ(router.Route(10, report, {}).Kind, TRouteKind::Report) << "a reopened port remembers none";
}

}  // namespace
}  // namespace zym

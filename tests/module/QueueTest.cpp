// The request queue of one data source on the fake tick: which request goes
// out when, how long a sent request waits, the pause after a response and
// the restart on the host's port-open event.
#include <gtest/gtest.h>

#include "ModuleFixture.h"

namespace zym::test {
namespace {

// A READ of 30.1 answered by the frames below, polled or sent once.
std::string Read(const std::string& memory, bool poll, int timeout, int pollMs = 1000) {
  return RequestXml("<Memory>" + memory + "</Memory><Address>2</Address><MethodPoll>" + (poll ? "1" : "0") +
                    "</MethodPoll><PollInterval>" + std::to_string(pollMs) + "</PollInterval>" +
                    "<Timeout>" + std::to_string(timeout) + "</Timeout>");
}

// The ObjVar a READ frame asks for (group and variation after the
// transport and application headers).
std::vector<std::string> Asked(const std::vector<Bytes>& frames) {
  std::vector<std::string> objVars;
  for (const Bytes& f : frames) objVars.push_back(f.size() > 14 ? HexOf({f[13], f[14]}) : "?");
  return objVars;
}

// A one-frame answer of 30.1 from outstation 2 to master 1.
const Bytes kAnswer = Hex(
    "05 64 19 44 01 00 02 00 6B A1 C0 C0 81 00 00 1E 01 00 00 01 01 00 00 00 00 01 14 8D 01 00 00 00 17 3D");

class Queue : public ModuleFixture {};

TEST_F(Queue, EmptyListKeepsTheTimerOffAndSendsNothing) {
  Source(ConfigXml({}));
  EXPECT_FALSE(port->Queue()->Enabled());
  TickAfter(50);
  EXPECT_TRUE(TakeSent().empty());
}

TEST_F(Queue, OnceRequestGoesOutOnceUntilThePortOpens) {
  Source(ConfigXml({Read("1E01", false, 0)}));
  EXPECT_TRUE(port->Queue()->Enabled());
  TickAfter(50);
  EXPECT_EQ(Asked(TakeReads()), std::vector<std::string>{"1E 01"});
  for (int i = 0; i < 100; ++i) TickAfter(1000);  // waits end; the request stays done
  EXPECT_TRUE(TakeReads().empty());

  int32_t result = 0;
  module->zymPluginEvent(*module, "PORT-OPEN", result, &rec);
  EXPECT_EQ(result, 0);
  TickAfter(50);  // the reset itself
  EXPECT_TRUE(TakeReads().empty());
  TickAfter(50);
  EXPECT_EQ(Asked(TakeReads()), std::vector<std::string>{"1E 01"});
}

TEST_F(Queue, UnansweredRequestWaitsItsLimitThenTheNextGoes) {
  struct Case {
    const char* what;
    int timeout;
    uint64_t waits;
  } cases[] = {{"no timeout of its own: the answer limit", 0, 2000},
               {"its own timeout, longer than the answer limit", 5000, 5000},
               {"its own timeout, shorter", 300, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port = nullptr;
    Source(ConfigXml({Read("1E01", true, c.timeout), Read("1E02", true, c.timeout)}), 100 + c.timeout);
    TickAfter(0);
    EXPECT_EQ(Asked(TakeReads()), std::vector<std::string>{"1E 01"});
    TickAfter(c.waits - 1);
    EXPECT_TRUE(TakeReads().empty()) << "still waiting";
    TickAfter(1);
    EXPECT_EQ(Asked(TakeReads()), std::vector<std::string>{"1E 02"});
    delete port;
  }
}

TEST_F(Queue, AnsweredPolledRequestsAlternateAtTheirInterval) {
  Source(ConfigXml({Read("1E01", true, 0), Read("1E01", true, 0)}));
  std::vector<uint64_t> sentAt;
  const uint64_t start = tick.Now();
  for (int step = 0; step < 80; ++step) {  // 4 s in steps of 50 ms
    TickAfter(50);
    // The outstation answers at once; an answer may let the next request go.
    for (auto reads = TakeReads(); !reads.empty(); reads = TakeReads()) {
      sentAt.push_back(tick.Now() - start);
      Deliver(WithSequence(kAnswer, SequenceOf(reads.back())));
    }
  }
  // Each answer ends a wait, so the next request goes at once; each of the
  // two is due again a second after it was sent.
  ASSERT_GE(sentAt.size(), 6u);
  EXPECT_EQ(sentAt[0], 50u);
  for (size_t i = 2; i < sentAt.size(); ++i) EXPECT_EQ(sentAt[i] - sentAt[i - 2], 1000u) << i;
}

TEST_F(Queue, NothingLeavesBeforeTheMinimalIntervalAfterAResponse) {
  Source(ConfigXml({Read("1E01", true, 0, 10)}));
  port->SetMinimalInterval(500);
  TickAfter(50);
  ASSERT_EQ(TakeReads().size(), 1u);
  Deliver(kAnswer);
  uint64_t waited = 0;
  while (TakeReads().empty() && waited < 2000) {
    TickAfter(10);
    waited += 10;
  }
  EXPECT_EQ(waited, 500u);
}

TEST_F(Queue, RequestTooLongForOneFrameIsPassedOver) {
  std::string indexes;
  for (int i = 0; i < 300; ++i) indexes += (i ? "," : "") + std::to_string(i);
  const std::string tooLong = RequestXml("<Memory>0102</Memory><Addr5 check=\"2\"/><Start>" + indexes +
                                         "</Start><MethodPoll>1</MethodPoll><Timeout>0</Timeout>");
  Source(ConfigXml({tooLong, Read("1E01", false, 0)}));
  ASSERT_TRUE(port->WithRequests([](TRequestList& list) { return list[0]->TooLongForFrame; }));
  TickAfter(50);
  EXPECT_EQ(Asked(TakeReads()), std::vector<std::string>{"1E 01"});
  for (int i = 0; i < 20; ++i) TickAfter(50);
  EXPECT_TRUE(TakeReads().empty()) << "the long request is not tried on every tick";
  EXPECT_EQ(port->RequestCounter(), 1u);
}

TEST_F(Queue, RefusedSendIsTriedAgainOnTheNextTick) {
  Source(ConfigXml({Read("1E01", false, 0)}));
  module->HostSendDataEx = [](uint32_t, uint32_t, int32_t, int32_t, int32_t, const uint8_t*, int32_t) {
    return int32_t{-1};
  };
  TickAfter(50);
  EXPECT_EQ(port->RequestCounter(), 0u);
  EXPECT_TRUE(port->WithRequests([](TRequestList& list) { return !list[0]->Waiting; }));
}

TEST_F(Queue, StopsWhileTheQueueFlagIsOff) {
  Source(ConfigXml({Read("1E01", true, 0)}));
  module->ModuleEnabled[0] = false;
  port->UpdateQueueTimer();
  EXPECT_FALSE(port->Queue()->Enabled());
  TickAfter(50);
  EXPECT_TRUE(TakeSent().empty());
}

}  // namespace
}  // namespace zym::test

namespace zym::test {
namespace {

TEST_F(Queue, AnIdleQueueTicksOnlyWhenSomethingComesDue) {
  Source(ConfigXml({Read("1E01", true, 0, 400), Read("1E02", false, 0)}));
  TickAfter(50);
  ASSERT_EQ(Asked(TakeReads()), std::vector<std::string>{"1E 01"});
  EXPECT_EQ(port->Queue()->Interval(), 50u) << "an answer awaited";
  Deliver(WithSequence(kAnswer, 0));  // the once request goes at once
  ASSERT_EQ(Asked(TakeReads()), std::vector<std::string>{"1E 02"});
  Deliver(WithSequence(kAnswer, 1));
  EXPECT_EQ(port->Queue()->Interval(), 400u) << "until the poll is due again";
  TickAfter(400);
  EXPECT_EQ(Asked(TakeReads()), std::vector<std::string>{"1E 01"});
  EXPECT_EQ(port->Queue()->Interval(), 50u);

  port = nullptr;
  Source(ConfigXml({Read("1E02", false, 0)}));
  TickAfter(50);
  const auto once = TakeReads();
  ASSERT_EQ(once.size(), 1u);
  Deliver(WithSequence(kAnswer, SequenceOf(once[0])));
  TickAfter(50);
  EXPECT_EQ(port->Queue()->Interval(), TSerialPortDM::kLongestIdleTick) << "nothing will come due";
  int32_t result = 0;
  module->zymPluginEvent(*module, "PORT-OPEN", result, &rec);
  EXPECT_EQ(port->Queue()->Interval(), 50u) << "the reset comes with the next tick";
}

}  // namespace
}  // namespace zym::test

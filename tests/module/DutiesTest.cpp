// What the master does on its own for an outstation, on the fake tick and
// a fake wall clock: the steps its start and the IIN bits of the answers
// call for, their octets, their order, and what a step that fails gets.
#include <gtest/gtest.h>

#include "ModuleFixture.h"
#include "dnp3/link/LinkFrame.h"
#include "plugins/zymWallClock.h"

namespace zym::test {
namespace {

constexpr int64_t kWallClock = 0x0123456789AB;  // ms since 1970, six octets
int64_t gWall = kWallClock;
int64_t FakeWall() { return gWall; }

// One polled READ of 30.1 from outstation 10, and the master's settings.
std::string Config(const std::string& master) {
  return ConfigXml({"<Master>" + master + "</Master>",
                    RequestXml("<Memory>1E01</Memory><Address>10</Address><MethodPoll>1</MethodPoll>"
                               "<PollInterval>1000</PollInterval><Timeout>1000</Timeout>")});
}

// The application function and objects of a frame the master sent.
std::string ApduOf(const Bytes& frame) {
  const TLinkUserData user = GatherUserData(frame);
  return user.Data.size() > 2 ? HexOf(Bytes(user.Data.begin() + 2, user.Data.end())) : "";
}

// A response from outstation 10 with this sequence, IIN and objects.
Bytes Answer(uint8_t seq, uint8_t iin1, uint8_t iin2, const std::string& objects = "") {
  Bytes user = {0xC0, static_cast<uint8_t>(0xC0 | seq), 0x81, iin1, iin2};
  const Bytes tail = Hex(objects);
  user.insert(user.end(), tail.begin(), tail.end());
  return Frame(10, 1, user);
}

constexpr const char* kPoll = "01 1E 01 06";
constexpr const char* kIntegrity = "01 3C 02 06 3C 03 06 3C 04 06 3C 01 06";
constexpr const char* kClearRestart = "02 50 01 00 07 07 00";
constexpr const char* kPoint = "1E 01 00 00 00 01 05 00 00 00";

class Duties : public ModuleFixture {
 protected:
  Duties() {
    gWall = kWallClock;
    SetWallClockSource(&FakeWall);
  }
  ~Duties() override { SetWallClockSource(nullptr); }

  // Steps the queue and takes what went out: the function and objects of
  // each request, and the sequence of the last one.
  std::vector<std::string> Step(uint64_t after = 50) {
    if (after) TickAfter(after);
    return Take();
  }
  std::vector<std::string> Take() {
    std::vector<std::string> apdus;
    for (const Bytes& f : TakeSent()) {
      apdus.push_back(ApduOf(f));
      lastSeq_ = SequenceOf(f);
    }
    return apdus;
  }
  // Answers the request in flight; returns what the master sent next.
  std::vector<std::string> Reply(uint8_t iin1 = 0, uint8_t iin2 = 0, const std::string& objects = "") {
    Deliver(Answer(lastSeq_, iin1, iin2, objects));
    return Take();
  }

  uint8_t lastSeq_ = 0xFF;
};

using Apdus = std::vector<std::string>;

TEST_F(Duties, StartUpPollsEverythingBetweenUnsolicitedOffAndOn) {
  Source(Config("<Integrity>1</Integrity><UnsolicitedClasses>1,2</UnsolicitedClasses>"));
  EXPECT_EQ(Step(), Apdus{"15 3C 02 06 3C 03 06 3C 04 06"}) << "DISABLE UNSOLICITED, classes 1 to 3";
  EXPECT_EQ(Reply(), Apdus{kIntegrity});
  EXPECT_EQ(Reply(0, 0, kPoint), Apdus{"14 3C 02 06 3C 03 06"}) << "ENABLE UNSOLICITED, classes 1 and 2";
  EXPECT_EQ(Rows().size(), 1u) << "the integrity poll's data reached the host";
  EXPECT_EQ(Reply(), Apdus{kPoll}) << "then the configured requests";

  int32_t result = 0;
  module->zymPluginEvent(*module, "PORT-OPEN", result, &rec);
  EXPECT_TRUE(Reply().empty()) << "an answer of the old connection is nobody's";
  EXPECT_TRUE(Step().empty()) << "the tick that restarts the queue";
  EXPECT_EQ(Step(), Apdus{"15 3C 02 06 3C 03 06 3C 04 06"}) << "again after the port opens";
}

TEST_F(Duties, RestartBitIsClearedThenEverythingPolled) {
  Source(Config("<ClearRestart>1</ClearRestart>"));
  EXPECT_EQ(Step(), Apdus{kPoll});
  EXPECT_EQ(Reply(0x80), Apdus{kClearRestart});
  EXPECT_EQ(Reply(), Apdus{kIntegrity});
  EXPECT_NE(LogText().find("Restart bit cleared at 10"), std::string::npos) << LogText();
  EXPECT_TRUE(Reply().empty()) << "the poll is not due yet";
}

TEST_F(Duties, ClockIsSetWithHalfTheRoundTripLessTheOutstationsDelay) {
  Source(Config("<TimeSync>non-LAN</TimeSync>"));
  Step();
  EXPECT_EQ(Reply(0x10), Apdus{"17"}) << "DELAY MEASURE";
  tick.Advance(10);
  // g52v2: 4 ms spent in the outstation; (10 - 4) / 2 = 3 ms on the way.
  EXPECT_EQ(Reply(0x10, 0, "34 02 07 01 04 00"), Apdus{"02 32 01 07 01 AE 89 67 45 23 01"}) << "WRITE g50v1 now + 3 ms";
  EXPECT_TRUE(Reply().empty());
  EXPECT_NE(LogText().find("Time synchronised at 10, delay 3 ms"), std::string::npos) << LogText();
  EXPECT_TRUE(Rows().empty()) << "time synchronisation gives no packet";
}

TEST_F(Duties, LanTimeIsTheTimeTheRecordRequestLeft) {
  Source(Config("<TimeSync>LAN</TimeSync>"));
  Step();
  EXPECT_EQ(Reply(0x10), Apdus{"18"}) << "RECORD CURRENT TIME";
  gWall += 500;
  EXPECT_EQ(Reply(0x10), Apdus{"02 32 03 07 01 AB 89 67 45 23 01"}) << "WRITE g50v3 of when it left";
  Reply();
  EXPECT_NE(LogText().find("Time synchronised at 10 (LAN)"), std::string::npos) << LogText();
}

TEST_F(Duties, EventsAndOverflowAreReadWhenTheIinSaysSo) {
  struct Case {
    const char* what;
    uint8_t iin1, iin2;
    Apdus next;
  } cases[] = {
      {"class 2 events", 0x04, 0x00, {"01 3C 03 06"}},
      {"class 1 and 3 events", 0x0A, 0x00, {"01 3C 02 06 3C 04 06"}},
      {"event buffer overflow", 0x00, 0x08, {kIntegrity}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port = nullptr;
    Source(Config("<EventsOnIin>1</EventsOnIin><Integrity>1</Integrity>"));
    ASSERT_EQ(Step(), Apdus{kIntegrity}) << "the start's";
    ASSERT_EQ(Reply(), Apdus{kPoll});
    tick.Advance(1000);  // the least time between two integrity polls
    EXPECT_EQ(Reply(c.iin1, c.iin2, kPoint), c.next);
    EXPECT_TRUE(Reply().empty());
    delete port;
  }
}

TEST_F(Duties, StepsThatFailAreRetriedNoFasterThanThePollInterval) {
  Source(Config("<ClearRestart>1</ClearRestart>"));
  // The outstation keeps its restart bit and never answers a WRITE.
  int writes = 0;
  Apdus sent = Step();
  for (int ms = 0; ms < 10000; ms += 50) {
    Apdus next;
    for (const std::string& apdu : sent) {
      if (apdu == kClearRestart) {
        ++writes;
        continue;
      }
      const Apdus more = Reply(0x80);
      next.insert(next.end(), more.begin(), more.end());
    }
    const Apdus stepped = Step();
    next.insert(next.end(), stepped.begin(), stepped.end());
    sent = next;
  }
  EXPECT_GE(writes, 3);
  EXPECT_LE(writes, 10) << "at most one a second";
  EXPECT_NE(LogText().find("No answer from 10 to WRITE within 1000 ms"), std::string::npos) << LogText();
}

TEST_F(Duties, BadTimeAnswersAreReportedAndWriteNothing) {
  struct Case {
    const char* what;
    std::string objects;
    const char* logged;
  } cases[] = {
      {"no delay in the answer", "", "carries no delay"},
      {"a delay longer than the round trip", "34 02 07 01 E8 03", "exceeds the round trip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port = nullptr;
    Source(Config("<TimeSync>non-LAN</TimeSync>"));
    Step();
    ASSERT_EQ(Reply(0x10), Apdus{"17"});
    tick.Advance(10);
    EXPECT_TRUE(Reply(0, 0, c.objects).empty()) << "no time written";
    EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
    delete port;
  }
}

TEST_F(Duties, RestartedOutstationsEmptyUnsolicitedReportStartsOver) {
  Source(Config("<Integrity>1</Integrity>"));
  ASSERT_EQ(Step(), Apdus{kIntegrity});
  ASSERT_EQ(Reply(), Apdus{kPoll});
  EXPECT_TRUE(Reply().empty());
  // FIR FIN CON UNS, IIN1.7: confirmed, then the start's steps.
  Deliver(Frame(10, 1, Hex("C0 F3 82 80 00")));
  const auto sent = TakeSent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(ApduOf(sent[0]), "00") << "the CONFIRM";
  EXPECT_EQ(ApduOf(sent[1]), kIntegrity) << "at once";
}

TEST_F(Duties, TimeSyncOnDemand) {
  Source(Config("<TimeSync>non-LAN</TimeSync>"));
  Step();
  Reply();
  int32_t result = -1;
  module->zymPluginEvent(*module, "TIME-SYNC", result, &rec);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Step(), Apdus{"17"});
}

}  // namespace
}  // namespace zym::test

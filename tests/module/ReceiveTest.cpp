// The receive path of one data source: frames found in what the port
// delivers, answered at link level, checked, joined and decoded into rows;
// the confirms an outstation asks for; the bounds on what stays buffered.
#include <gtest/gtest.h>

#include "ModuleFixture.h"

namespace zym::test {
namespace {

// Outstation 2 answering master 1: 30.1 points 0 and 1 (values 0 and 1) in
// one frame, FIR and FIN at both layers.
const std::string kFrame =
    "05 64 19 44 01 00 02 00 6B A1 C0 C0 81 00 00 1E 01 00 00 01 01 00 00 00 00 01 14 8D 01 00 00 00 17 3D";
// The same from outstation 9.
const std::string kFromNine =
    "05 64 19 44 01 00 09 00 54 7E C0 C0 81 00 00 1E 01 00 00 01 01 00 00 00 00 01 14 8D 01 00 00 00 17 3D";
// A header whose CRC is wrong.
const std::string kBadHeader = "05 64 19 44 01 00 02 00 94 A1";
// kFrame with the last block's CRC changed.
const std::string kBadBlock =
    "05 64 19 44 01 00 02 00 6B A1 C0 C0 81 00 00 1E 01 00 00 01 01 00 00 00 00 01 14 8D 01 00 00 00 17 3C";
// kFrame asking for a confirmation (application control E3: FIR, FIN, CON, sequence 3).
const std::string kAsksConfirm =
    "05 64 19 44 01 00 02 00 6B A1 C0 E3 81 00 00 1E 01 00 00 01 01 00 00 00 00 01 E2 38 01 00 00 00 17 3D";
// One fragment of 30.1 points 0..2 (7, 8, FF FF FF FF) in three transport
// segments: FIR sequence 0, sequence 1, FIN sequence 2.
const std::string kSegment[3] = {
    "05 64 10 44 01 00 02 00 50 8E 40 C0 81 00 00 1E 01 00 00 02 01 18 96",
    "05 64 10 44 01 00 02 00 50 8E 01 07 00 00 00 01 08 00 00 00 01 5D ED",
    "05 64 0A 44 01 00 02 00 FA 4A 82 FF FF FF FF F7 5D"};
// A response of two fragments, each asking for confirmation: A1 (FIR, CON,
// sequence 1) with point 0, then 62 (FIN, CON, sequence 2) with point 1.
const std::string kFirstFragment =
    "05 64 14 44 01 00 02 00 3E C3 C0 A1 81 00 00 1E 01 00 00 00 01 00 00 00 00 89 0C";
const std::string kLastFragment =
    "05 64 14 44 01 00 02 00 3E C3 C1 62 81 00 00 1E 01 00 01 01 01 00 00 00 00 09 A0";

const std::string kAck = "05 64 05 80 02 00 01 00 24 69";
const std::string kNack = "05 64 05 81 02 00 01 00 22 4A";
// kFrame sent as confirmed user data (link function 3), which asks for an ACK.
const std::string kConfirmedFrame =
    "05 64 19 43 01 00 02 00 79 48 C0 C0 81 00 00 1E 01 00 00 01 01 00 00 00 00 01 14 8D 01 00 00 00 17 3D";

class Receive : public ModuleFixture {
 protected:
  Receive() {
    Source(ConfigXml({RequestXml("<Memory>1E01</Memory><Address>2</Address><MethodPoll>1</MethodPoll>"
                                 "<Timeout>0</Timeout>")}));
    TickAfter(50);
    EXPECT_EQ(TakeReads().size(), 1u);
  }
  // The request waits for an answer with this sequence again, as if just sent.
  void Arm(uint8_t sequence = 0) {
    port->WithRequests([sequence](TRequestList& list) {
      list[0]->Waiting = true;
      list[0]->AwaitedSeq = sequence;
      list[0]->TimeoutRecord.Restart();
    });
  }
  bool Waiting() {
    return port->WithRequests([](TRequestList& list) { return list[0]->Waiting; });
  }
  std::vector<std::string> Sent() {
    std::vector<std::string> frames;
    for (const Bytes& f : TakeSent()) frames.push_back(HexOf(f));
    return frames;
  }
  std::string RawText() const {
    if (rec.Data.Kind != dkBuffer || !rec.Data.Ptr) return {};
    return HexOf(Bytes(reinterpret_cast<const uint8_t*>(rec.Data.Ptr),
                       reinterpret_cast<const uint8_t*>(rec.Data.Ptr) + rec.Data.Size));
  }
};

TEST_F(Receive, FramesAmongOtherOctets) {
  struct Case {
    const char* what;
    std::vector<std::string> deliveries;
    size_t rows;
    std::vector<std::string> replies;
    int32_t buffered;
  } cases[] = {
      {"garbage before the frame", {"AA BB 05 64 00 " + kFrame}, 1, {}, 0},
      {"a frame split over two deliveries", {kFrame.substr(0, 3 * 15), kFrame.substr(3 * 15)}, 1, {}, 0},
      {"the first part of a frame", {kFrame.substr(0, 3 * 15)}, 0, {}, 15},
      {"a frame from an unknown source", {kFromNine}, 0, {}, 0},
      {"a bad header and a good frame", {kBadHeader + " " + kFrame}, 1, {kNack}, 0},
      {"confirmed user data", {kConfirmedFrame}, 1, {kAck}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port->ReceiveData(nullptr, 0, nullptr);
    tick.Advance(70000);  // the next delivery starts on an empty buffer
    result.Clear();
    TakeSent();
    Arm();
    for (const std::string& octets : c.deliveries) Deliver(Hex(octets));
    EXPECT_EQ(Rows().size(), c.rows);
    EXPECT_EQ(Sent(), c.replies);
    EXPECT_EQ(port->BufferedOctets(), c.buffered);
    EXPECT_EQ(Waiting(), c.rows == 0) << "an answer ends the wait";
  }
}

TEST_F(Receive, LinkFunctionsAreAnsweredAsDnp3Asks) {
  // From outstation 2 to master 1: ACK, LINK STATUS, or nothing at all.
  struct Case {
    const char* what;
    uint8_t control;
    std::vector<std::string> replies;
  } cases[] = {
      {"unconfirmed user data", 0x44, {}},
      {"confirmed user data", 0x43, {kAck}},
      {"reset link states", 0x40, {kAck}},
      {"test link states", 0x42, {kAck}},
      {"request link status", 0x49, {"05 64 05 8B 02 00 01 00 67 59"}},
      {"the outstation's ACK", 0x00, {}},
      {"the outstation's NACK", 0x01, {}},
      {"the outstation's LINK STATUS", 0x0B, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Deliver(Frame(2, 1, {}, c.control));
    EXPECT_EQ(Sent(), c.replies);
    EXPECT_TRUE(Waiting()) << "no frame without application data ends a wait";
  }
  EXPECT_TRUE(Rows().empty());
}

TEST_F(Receive, BadDataBlockIsReportedAndTheRequestWaitsOn) {
  Deliver(Hex(kBadBlock));
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(Waiting()) << "until its answer or its time runs out";
  EXPECT_EQ(port->BufferedOctets(), 0);
  EXPECT_NE(LogText().find("Invalid CRC (3D17,3C17) [0002]"), std::string::npos) << LogText();
  Deliver(Hex(kFrame));
  EXPECT_EQ(Rows().size(), 1u) << "the answer sent again is taken";
}

TEST_F(Receive, DamagedHeaderAndUnansweredRequestAreReported) {
  Deliver(Hex(kBadHeader));
  EXPECT_NE(LogText().find("Damaged link header discarded [0002]"), std::string::npos) << LogText();
  TickAfter(1999);
  EXPECT_EQ(LogText().find("No answer"), std::string::npos) << "not before the wait runs out";
  TickAfter(1);
  EXPECT_NE(LogText().find("No answer from 2 to 1E01 within 2000 ms"), std::string::npos) << LogText();
  EXPECT_EQ(port->Counters().Timeouts.load(), 1u);
}

TEST_F(Receive, ResponseAskingForConfirmationIsConfirmedOnceDelivered) {
  Arm(3);
  Deliver(Hex(kAsksConfirm));
  EXPECT_EQ(Rows().size(), 1u);
  // Unconfirmed user data to outstation 2 from 1; transport FIR FIN; CONFIRM
  // with FIR, FIN and the response's sequence 3.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"05 64 08 C4 02 00 01 00 D3 B7 C0 C3 00 98 26"}));
}

TEST_F(Receive, DataThatDidNotReachTheHostIsNotConfirmed) {
  // A call without a Result list: the packet has nowhere to go, and the
  // outstation must keep its data and send it again.
  TPluginCallRec bare{};
  bare.StructSize = sizeof bare;
  Arm(3);
  const Bytes asks = Hex(kAsksConfirm);
  port->ReceiveData(asks.data(), static_cast<int32_t>(asks.size()), &bare);
  EXPECT_TRUE(Sent().empty());
  EXPECT_NE(LogText().find("not confirmed"), std::string::npos) << LogText();
  EXPECT_EQ(port->Counters().Unconfirmed.load(), 1u);

  // A response without objects has nothing to lose: confirmed.
  Arm(4);
  Deliver(Frame(2, 1, Hex("C0 E4 81 00 00")));
  EXPECT_EQ(Sent(), (std::vector<std::string>{"05 64 08 C4 02 00 01 00 D3 B7 C0 C4 00 F9 A1"}));
}

TEST_F(Receive, SegmentsOfOneFragmentGiveOneRow) {
  struct Case {
    const char* what;
    std::vector<std::string> deliveries;
  } cases[] = {
      {"in one delivery", {kSegment[0] + " " + kSegment[1] + " " + kSegment[2]}},
      {"one segment a delivery", {kSegment[0], kSegment[1], kSegment[2]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t i = 0; i < c.deliveries.size(); ++i) {
      Deliver(Hex(c.deliveries[i]));
      if (i + 1 < c.deliveries.size()) {
        EXPECT_TRUE(Waiting()) << "until the last segment";
      }
    }
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(Waiting());
    EXPECT_NE(std::find(rows[0].begin(), rows[0].end(), "AI1=8"), rows[0].end());
    EXPECT_EQ(RawText(), kSegment[0] + " " + kSegment[1] + " " + kSegment[2]);
    std::free(reinterpret_cast<void*>(rec.Data.Ptr));
    rec.Data = {};
    result.Clear();
    Arm();
  }
}

TEST_F(Receive, LostSegmentLeavesTheRequestWaitingUntilItsTimeThenItGoesAgain) {
  struct Case {
    const char* what;
    std::string octets;
    const char* logged;
  } cases[] = {
      {"the middle segment missing", kSegment[0] + " " + kSegment[2], "out of sequence"},
      {"the middle segment damaged", kSegment[0] + " " + kSegment[1].substr(0, kSegment[1].size() - 2) + "00 " +
                                         kSegment[2], "Invalid CRC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Arm();
    TakeSent();
    Deliver(Hex(c.octets));
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(Waiting()) << "the fragment is lost, not answered";
    EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
    TickAfter(2000);
    EXPECT_FALSE(Waiting());
    TickAfter(50);
    EXPECT_EQ(TakeReads().size(), 1u) << "the poll goes out again";
  }
}

TEST_F(Receive, FragmentsOfOneResponseAreDecodedAndConfirmedOneByOne) {
  Arm(1);
  Deliver(Hex(kFirstFragment));
  EXPECT_EQ(Rows().size(), 1u);
  EXPECT_TRUE(Waiting()) << "the response goes on";
  EXPECT_EQ(Sent(), (std::vector<std::string>{"05 64 08 C4 02 00 01 00 D3 B7 C0 C1 00 7D 3D"}));
  Deliver(Hex(kLastFragment));
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_FALSE(Waiting());
  EXPECT_EQ(Sent(), (std::vector<std::string>{"05 64 08 C4 02 00 01 00 D3 B7 C0 C2 00 D6 8D"}));
}

TEST_F(Receive, WhatStaysBuffered) {
  Deliver(Bytes(1500, 0xAA));
  EXPECT_EQ(port->BufferedOctets(), 0) << "noise goes as soon as it is scanned";

  struct Case {
    const char* what;
    uint64_t silence;
    size_t rows;
  } cases[] = {{"a pause shorter than the idle limit", 63999, 1}, {"70 s of silence", 70000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port->ReceiveData(nullptr, 0, nullptr);
    tick.Advance(70000);
    result.Clear();
    Arm();
    Deliver(Hex(kFrame.substr(0, 3 * 15)));
    tick.Advance(c.silence);
    Deliver(Hex(kFrame.substr(3 * 15)));
    EXPECT_EQ(Rows().size(), c.rows);
  }
}

}  // namespace
}  // namespace zym::test

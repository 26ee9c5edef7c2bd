// A data source on a real line: answers that come late, out of turn or not
// at all, frames that are no answer (link frames, other masters, other
// outstations), unsolicited reports, and deliveries of any size. Each
// response is credited to the request that asked for it, or to none.
#include <gtest/gtest.h>

#include <algorithm>

#include "ModuleFixture.h"
#include "dnp3/link/LinkFrame.h"

namespace zym::test {
namespace {

// An application fragment from outstation `src` to master 1 in one frame:
// transport FIR FIN, then control, function, IIN1, IIN2 and objects.
Bytes Response(uint16_t src, uint8_t control, const std::string& rest, uint8_t function = 0x81) {
  Bytes user = {0xC0, control, function};
  const Bytes tail = Hex(rest);
  user.insert(user.end(), tail.begin(), tail.end());
  return Frame(src, 1, user);
}

// IIN 00 00 and 30.1 point 0 (flags 01) with the value given.
std::string AnalogPoint(uint8_t value) {
  return "00 00 1E 01 00 00 00 01 " + HexOf({value}) + " 00 00 00";
}

bool Has(const std::vector<std::string>& row, const std::string& value) {
  return std::find(row.begin(), row.end(), value) != row.end();
}

Bytes Join(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Two polled requests of outstation 10 whose answers tell by their names
// which request they were credited to.
class Line : public ModuleFixture {
 protected:
  Line() {
    const std::string poll = "<Memory>1E01</Memory><Address>10</Address><MethodPoll>1</MethodPoll>"
                             "<PollInterval>1000</PollInterval><Timeout>1000</Timeout>";
    Source(ConfigXml({RequestXml(poll + "<Names>A</Names>"), RequestXml(poll + "<Names>B</Names>")}));
  }
  // Steps the queue; the sequence of the READ that went out (0xFF: none).
  uint8_t Poll(uint64_t after) {
    TickAfter(after);
    const auto reads = TakeReads();
    return reads.empty() ? 0xFF : SequenceOf(reads.back());
  }
  int WaitingRequest() {
    return port->WithRequests([](TRequestList& list) {
      for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->Waiting) return static_cast<int>(i);
      return -1;
    });
  }
  std::vector<std::string> LastRow() {
    const auto rows = Rows();
    return rows.empty() ? std::vector<std::string>{} : rows.back();
  }
};

TEST_F(Line, LateAnswerIsDroppedAndNothingShifts) {
  ASSERT_EQ(Poll(50), 0) << "A goes out";
  // A's time runs out and B goes out; then A's answer arrives, late.
  ASSERT_EQ(Poll(1000), 1) << "B goes out";
  EXPECT_NE(LogText().find("No answer from 10 to 1E01 within 1000 ms"), std::string::npos) << LogText();
  Deliver(Response(10, 0xC0, AnalogPoint(5)));
  EXPECT_TRUE(Rows().empty()) << "not credited to B";
  EXPECT_NE(LogText().find("does not answer the request waiting for sequence 1"), std::string::npos) << LogText();
  EXPECT_EQ(WaitingRequest(), 1) << "B still waits";

  Deliver(Response(10, 0xC1, AnalogPoint(6)));
  EXPECT_TRUE(Has(LastRow(), "B=6"));
  // From then on every answer belongs to its own request: the outstation
  // answers each READ at once.
  int value = 10, answered[2] = {0, 0};
  for (int step = 0; step < 4; ++step) {
    TickAfter(step == 0 ? 0 : 1000);
    for (auto reads = TakeReads(); !reads.empty(); reads = TakeReads(), ++value) {
      const int asked = WaitingRequest();
      ASSERT_GE(asked, 0);
      ++answered[asked];
      const uint8_t control = static_cast<uint8_t>(0xC0 | SequenceOf(reads.back()));
      Deliver(Response(10, control, AnalogPoint(static_cast<uint8_t>(value))));
      EXPECT_TRUE(Has(LastRow(), std::string(asked == 0 ? "A=" : "B=") + std::to_string(value))) << value;
    }
  }
  EXPECT_GE(answered[0], 3);
  EXPECT_GE(answered[1], 3);
  EXPECT_EQ(port->Counters().Stale.load(), 1u);
}

// The connection drops in the middle of a three-frame response and the
// outstation accepts again: nothing the old connection left is kept or
// credited, and no wait of the old one runs out on the new one.
TEST_F(Line, AReopenedPortStartsClean) {
  ASSERT_EQ(Poll(50), 0) << "A goes out";
  // The first frame (FIR, not FIN), then the start of the second, whose
  // header announces 250 octets of user data.
  Deliver(Frame(10, 1, Hex("40 C0 81 00 00 1E 01 00 00 02 01 05 00 00 00")));
  Bytes second = Frame(10, 1, Bytes(250, 0x01));
  second.resize(20);
  Deliver(second);
  ASSERT_GT(port->BufferedOctets(), 0);

  int32_t result = -1;
  module->zymPluginEvent(*module, "PORT-OPEN", result, &rec);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(port->BufferedOctets(), 0);
  EXPECT_EQ(WaitingRequest(), -1);
  TickAfter(200);  // the reset itself
  EXPECT_TRUE(TakeReads().empty());
  // A late answer of the old connection, and a segment that would have
  // continued its fragment: neither is credited.
  Deliver(Join({Response(10, 0xC0, AnalogPoint(4)), Frame(10, 1, Hex("81 01 06 00 00 00"))}));
  EXPECT_TRUE(Rows().empty());

  const uint8_t sequence = Poll(50);
  ASSERT_NE(sequence, 0xFF) << "A goes again";
  Deliver(Response(10, static_cast<uint8_t>(0xC0 | sequence), AnalogPoint(7)));
  EXPECT_TRUE(Has(LastRow(), "A=7")) << "the first answer on the new connection";
  EXPECT_EQ(LogText().find("No answer"), std::string::npos) << LogText();
  EXPECT_EQ(port->Counters().Timeouts.load(), 0u);
}

// A READ that goes out on the new connection between the port's opening
// and the queue's restart is the new connection's: its wait runs on.
TEST_F(Line, ARequestSentAfterThePortOpenedKeepsItsWaitThroughTheRestart) {
  ASSERT_EQ(Poll(50), 0);
  int32_t result = -1;
  module->zymPluginEvent(*module, "PORT-OPEN", result, &rec);
  port->WithRequests([](TRequestList& list) {
    list[0]->Waiting = true;
    list[0]->AwaitedSeq = 5;
    list[0]->TimeoutRecord.Restart();
  });
  TickAfter(50);  // the restart
  TickAfter(50);
  EXPECT_EQ(LogText().find("No answer"), std::string::npos) << LogText();
  Deliver(Response(10, 0xC5, AnalogPoint(9)));
  EXPECT_TRUE(Has(LastRow(), "A=9"));
}

TEST_F(Line, FramesWithoutAResponseEndNoWait) {
  ASSERT_EQ(Poll(50), 0);
  TakeSent();
  struct Case {
    const char* what;
    Bytes frame;
    std::vector<std::string> replies;
  } cases[] = {
      {"REQUEST LINK STATUS", Hex("05 64 05 49 01 00 0a 00 db 9b"), {HexOf(MakeLinkFrame(0x8B, 10, 1, {}))}},
      {"the outstation's ACK", Frame(10, 1, {}, 0x00), {}},
      {"user data of transport, control and function only", Frame(10, 1, Hex("C0 C0 81")), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Deliver(c.frame);
    std::vector<std::string> sent;
    for (const Bytes& f : TakeSent()) sent.push_back(HexOf(f));
    EXPECT_EQ(sent, c.replies);
    EXPECT_EQ(WaitingRequest(), 0);
  }
  EXPECT_NE(LogText().find("invalid user data length"), std::string::npos) << LogText();
  Deliver(Response(10, 0xC0, AnalogPoint(7)));
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_TRUE(Has(LastRow(), "A=7"));
  EXPECT_NE(WaitingRequest(), 0) << "A's wait ended";
}

TEST_F(Line, AnswerWhileNoRequestWaitsIsDroppedNotKept) {
  Deliver(Response(10, 0xC0, AnalogPoint(5)));
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(port->BufferedOctets(), 0);
  EXPECT_NE(LogText().find("Response with sequence 0 while no request waits, dropped [000A]"), std::string::npos)
      << LogText();
  ASSERT_EQ(Poll(50), 0);
  Deliver(Response(10, 0xC0, AnalogPoint(9)));
  ASSERT_EQ(Rows().size(), 1u) << "the answer to the READ, and only that";
  EXPECT_TRUE(Has(LastRow(), "A=9"));
}

TEST_F(Line, UnsolicitedReportIsAPacketOfItsOwnAndEndsNoWait) {
  ASSERT_EQ(Poll(50), 0);
  TakeSent();
  // FIR FIN CON UNS, sequence 5; 30.1 point 0 = 3.
  Deliver(Response(10, 0xF5, AnalogPoint(3), 0x82));
  ASSERT_EQ(Rows().size(), 1u);
  const auto row = LastRow();
  EXPECT_TRUE(Has(row, "AI0=3")) << "named without any request's names";
  EXPECT_TRUE(Has(row, "MEMORY=1E01"));
  EXPECT_TRUE(Has(row, "MEMORY_ADDRESS=0"));
  EXPECT_TRUE(Has(row, "TARGET_ADDRESS=10"));
  // CONFIRM with FIR, FIN, UNS and the report's sequence.
  EXPECT_EQ(TakeSent(), std::vector<Bytes>{MakeLinkFrame(0xC4, 10, 1, Hex("C0 D5 00"))});
  EXPECT_EQ(WaitingRequest(), 0) << "A still waits for its answer";
  Deliver(Response(10, 0xC0, AnalogPoint(4)));
  EXPECT_TRUE(Has(LastRow(), "A=4"));
  EXPECT_EQ(port->Counters().Unsolicited.load(), 1u);
}

// An outstation whose CONFIRM was lost sends its report again, the same
// octets under the same sequence: confirmed again, its data not twice.
// Another report under that sequence, or the same data under the next
// one, is new.
TEST_F(Line, AReportSentAgainForALostConfirmIsConfirmedAndNotDecodedTwice) {
  const struct {
    const char* what;
    Bytes report;
    size_t rows;  // after it
  } cases[] = {
      {"the report", Response(10, 0xF5, AnalogPoint(3), 0x82), 1},
      {"the same report again", Response(10, 0xF5, AnalogPoint(3), 0x82), 1},
      {"and once more", Response(10, 0xF5, AnalogPoint(3), 0x82), 1},
      {"another report under that sequence", Response(10, 0xF5, AnalogPoint(4), 0x82), 2},
      {"the first data again, under the next sequence", Response(10, 0xF6, AnalogPoint(3), 0x82), 3},
  };
  TakeSent();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Deliver(c.report);
    EXPECT_EQ(Rows().size(), c.rows);
    const auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u) << "a CONFIRM each time";
    EXPECT_EQ(SequenceOf(sent[0]), SequenceOf(c.report));
  }
  EXPECT_NE(LogText().find("Unsolicited response with sequence 5 repeated, confirmed again and not decoded again "
                           "[000A] x2"),
            std::string::npos)
      << LogText();
  EXPECT_EQ(port->Counters().Unsolicited.load(), 5u);
}

// An outstation that sends CONFIRMED USER DATA repeats a frame whose ACK
// was lost, with the same frame count bit: the repeat gets its ACK and
// the response its fragment, once.
TEST_F(Line, AConfirmedFrameSentAgainForALostAckIsAcknowledgedAndTakenOnce) {
  ASSERT_EQ(Poll(50), 0);
  TakeSent();
  Bytes response = {0xC0, 0x81};  // FIR FIN, sequence 0, RESPONSE
  const Bytes objects = Hex(AnalogPoint(5));
  response.insert(response.end(), objects.begin(), objects.end());
  // Three segments: transport FIR with sequence 0, then 1, then FIN with 2.
  Bytes first = {0x40}, middle = {0x01}, last = {0x82};
  first.insert(first.end(), response.begin(), response.begin() + 4);
  middle.insert(middle.end(), response.begin() + 4, response.begin() + 8);
  last.insert(last.end(), response.begin() + 8, response.end());
  // PRM, FCV, CONFIRMED USER DATA; FCB 1, 0, 1.
  const Bytes frame1 = Frame(10, 1, first, 0x73), frame2 = Frame(10, 1, middle, 0x53),
              frame3 = Frame(10, 1, last, 0x73);
  for (const Bytes& frame : {frame1, frame2, frame2, frame3}) Deliver(frame);
  ASSERT_EQ(Rows().size(), 1u) << LogText();
  EXPECT_TRUE(Has(LastRow(), "A=5"));
  const Bytes ack = MakeLinkFrame(0x80, 10, 1, {});  // DIR, ACK
  size_t acks = 0;
  for (const Bytes& sent : TakeSent()) acks += sent == ack;
  EXPECT_EQ(acks, 4u);
  EXPECT_NE(LogText().find("Link frame sent again, acknowledged again and not taken twice [000A]"), std::string::npos)
      << LogText();
}

TEST_F(Line, OnlyResponsesFromAnOutstationAreDecoded) {
  ASSERT_EQ(Poll(50), 0);
  const std::string before = LogText();
  struct Case {
    const char* what;
    Bytes frame;
  } cases[] = {
      // DIR set: a master's frame (another master on the line, or an echo).
      {"a READ of another master", Frame(10, 1, Hex("C0 C0 01 3C 02 06"), 0xC4)},
      {"a response with DIR set", Frame(10, 1, Hex("C0 C0 81 00 00 1E 01 00 00 00 01 05 00 00 00"), 0xC4)},
      {"a READ function from the outstation's side", Frame(10, 1, Hex("C0 C0 01 3C 02 06"))},
      {"a WRITE of the restart bit", Frame(10, 1, Hex("C0 C0 02 50 01 00 07 07 00"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Deliver(c.frame);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(WaitingRequest(), 0);
  }
  EXPECT_EQ(LogText(), before) << "skipped without a line";
  EXPECT_EQ(port->Counters().Skipped.load(), 4u);
}

// A timeout says what was asked; when the outstation was never heard while
// others answered, it names those (a wrong Address is the usual cause).
class Timeouts : public ModuleFixture {};

TEST_F(Timeouts, SayWhatWasAskedAndWhoAnsweredInstead) {
  struct Case {
    const char* caption;
    std::vector<Bytes> heard;
    std::string logged;
  } cases[] = {
      {"Tank", {}, "No answer from 10 to 1E01 (Tank) within 1000 ms\n"},
      {"", {Frame(11, 1, {}, 0x4B), Response(12, 0xC5, AnalogPoint(1)), Frame(11, 3, {}, 0x4B)},
       "No answer from 10 to 1E01 within 1000 ms; since the port opened only 11 and 12 answered\n"},
      {"Pump", {Frame(11, 1, {}, 0x4B), Response(10, 0xC5, AnalogPoint(1))},
       "No answer from 10 to 1E01 (Pump) within 1000 ms\n"},
  };
  int32_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    const std::string caption = *c.caption ? std::string(" caption=\"") + c.caption + "\"" : "";
    TSerialPortDM& source = Source(
        "<MODBUSRTUQUERY><Request" + caption +
            "><Memory>1E01</Memory><Address>10</Address><MethodPoll>1</MethodPoll><Timeout>1000</Timeout></Request>"
            "</MODBUSRTUQUERY>",
        ++id);
    TickAfter(50, &source);
    ASSERT_EQ(TakeReads().size(), 1u);
    for (const Bytes& frame : c.heard) Deliver(frame, &source);
    TickAfter(1000, &source);
    std::string log = LogText() + "\n";
    std::erase(log, '\r');
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

// A link that carries nothing for a keep-alive period is asked for its
// status; a silent one is reported once and its return noticed.
class KeepAlive : public ModuleFixture {
 protected:
  // Outstation 10 read once (answered at once), then only heard on its own
  // account; the keep-alive period as given.
  void Start(const std::string& master, bool enabled = true) {
    Source(ConfigXml({"<Master>" + master + "</Master>",
                      RequestXml(std::string(enabled ? "" : "<Enabled>0</Enabled>") +
                                 "<Memory>1E01</Memory><Address>10</Address><Timeout>1000</Timeout>")}));
    TickAfter(50);
    const auto reads = TakeReads();
    if (!reads.empty()) Deliver(Response(10, static_cast<uint8_t>(0xC0 | SequenceOf(reads.back())), AnalogPoint(1)));
    TakeSent();
  }
  // What went out over `ms` of ticks a second apart: the link-status requests.
  size_t AsksOver(uint64_t ms) {
    size_t asks = 0;
    for (uint64_t t = 0; t < ms; t += 1000) {
      TickAfter(1000);
      for (const Bytes& f : TakeSent()) asks += HexOf(f) == HexOf(kAsk);
    }
    return asks;
  }
  const Bytes kAsk = MakeLinkFrame(0xC9, 10, 1, {});        // REQUEST LINK STATUS
  const Bytes kStatus = MakeLinkFrame(0x0B, 1, 10, {});     // LINK STATUS
};

TEST_F(KeepAlive, AQuietLinkIsAskedASilentOneReportedOnceAndItsReturnNoticed) {
  Start("<KeepAlive>60</KeepAlive>");
  EXPECT_EQ(AsksOver(59000), 0u) << "not before the period";
  EXPECT_EQ(AsksOver(1000), 1u);
  Deliver(kStatus);
  EXPECT_EQ(AsksOver(59000), 0u) << "the answer counts as hearing the link";
  EXPECT_EQ(AsksOver(1000), 1u);
  EXPECT_EQ(AsksOver(1000), 0u);
  EXPECT_EQ(port->Counters().SilentLinks.load(), 1u) << "no LINK STATUS within the request's 1000 ms";
  EXPECT_EQ(AsksOver(120000), 2u) << "asked again once a period";
  EXPECT_EQ(port->Counters().SilentLinks.load(), 1u) << "one silence, one report";
  Deliver(Response(10, 0xF0, AnalogPoint(2), 0x82));
  const std::string log = LogText();
  EXPECT_NE(log.find("Link to 10 silent: no LINK STATUS within 1000 ms"), std::string::npos) << log;
  EXPECT_NE(log.find("Link to 10 back after 181000 ms of silence"), std::string::npos) << log;
  EXPECT_EQ(AsksOver(59000), 0u) << "a report is news from the link";
}

TEST_F(KeepAlive, NothingIsAskedWhenItIsOffOrTheSourceOnlyListens) {
  struct Case {
    const char* what;
    std::string master;
    bool enabled;
  } cases[] = {{"period 0", "<KeepAlive>0</KeepAlive>", true}, {"a source that only listens", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port = nullptr;
    Start(c.master, c.enabled);
    EXPECT_EQ(AsksOver(200000), 0u);
    EXPECT_EQ(LogText().find("Link to"), std::string::npos) << LogText();
  }
}

TEST_F(KeepAlive, AReopenedPortCountsTheSilenceAfresh) {
  Start("");  // the default period: a minute
  EXPECT_EQ(AsksOver(50000), 0u);
  int32_t result = -1;
  module->zymPluginEvent(*module, "PORT-OPEN", result, &rec);
  TakeSent();
  EXPECT_EQ(AsksOver(50000), 0u) << "the read goes again, and is not answered";
  EXPECT_EQ(AsksOver(11000), 1u);
}

// Requests that only listen, to any outstation.
class Listening : public ModuleFixture {
 protected:
  Listening() {
    Source(ConfigXml({RequestXml("<Enabled>0</Enabled><Address>0</Address><Memory>1E01</Memory>")}));
  }
};

TEST_F(Listening, SourceThatListensNeverTransmits) {
  const Bytes asksConfirm = Response(10, 0xE0, AnalogPoint(1));
  Bytes badBlock = asksConfirm;
  badBlock.back() ^= 0xFF;
  const Bytes confirmedData = MakeLinkFrame(0x43, 1, 10, Hex("C0 C0 81 00 00"));
  Bytes badHeader = confirmedData;
  badHeader[8] ^= 0xFF;
  Deliver(Join({asksConfirm, Response(10, 0xF0, AnalogPoint(2), 0x82), confirmedData, badBlock, badHeader,
                Frame(10, 1, {}, 0x49), Frame(10, 1, {}, 0x40)}));
  EXPECT_EQ(Rows().size(), 2u) << "what it hears is decoded";
  EXPECT_TRUE(TakeSent().empty()) << "no CONFIRM, no ACK, no NACK, no LINK STATUS";
}

TEST_F(Listening, SegmentsOfTwoOutstationsNeverJoin) {
  // 30.1 points 0..2 in three segments: FIR seq 0, seq 1, FIN seq 2.
  const Bytes segment[3] = {Hex("40 C0 81 00 00 1E 01 00 00 02 01"), Hex("01 07 00 00 00 01 08 00 00 00 01"),
                            Hex("82 FF FF FF FF")};
  Deliver(Join({Frame(10, 1, segment[0]), Frame(11, 1, segment[1]), Frame(11, 1, segment[2])}));
  EXPECT_TRUE(Rows().empty()) << "no row spliced from two outstations";
  EXPECT_NE(LogText().find("Transport segment continuing another outstation's fragment discarded [000B]"),
            std::string::npos)
      << LogText();

  Deliver(Join({Frame(11, 1, segment[0]), Frame(10, 1, segment[1]), Frame(11, 1, segment[1]),
                Frame(10, 1, segment[2]), Frame(11, 1, segment[2])}));
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u) << "each outstation's fragment whole";
  EXPECT_TRUE(Has(rows[0], "TARGET_ADDRESS=10"));
  EXPECT_TRUE(Has(rows[1], "TARGET_ADDRESS=11"));
  for (const auto& row : rows) EXPECT_TRUE(Has(row, "AI1=8"));
}

// 30.3 (32-bit without flag) points 0..count-1, each point's value its index.
Bytes AnalogFragment(uint16_t count) {
  Bytes fragment = Hex("C0 81 00 00 1E 03 01 00 00");
  fragment.push_back(static_cast<uint8_t>((count - 1) & 0xFF));
  fragment.push_back(static_cast<uint8_t>((count - 1) >> 8));
  for (uint16_t i = 0; i < count; ++i)
    for (int b = 0; b < 4; ++b) fragment.push_back(b < 2 ? static_cast<uint8_t>(i >> (8 * b)) : 0);
  return fragment;
}

// The fragment in as many frames as it takes, transport sequence from 0.
Bytes Segmented(uint16_t src, const Bytes& fragment) {
  Bytes all;
  constexpr size_t kPerFrame = kMaxLinkUserData - 1;
  uint8_t seq = 0;
  for (size_t at = 0; at < fragment.size(); at += kPerFrame, ++seq) {
    const size_t n = std::min(kPerFrame, fragment.size() - at);
    Bytes user = {static_cast<uint8_t>((at == 0 ? 0x40 : 0) | (at + n == fragment.size() ? 0x80 : 0) | (seq & 0x3F))};
    user.insert(user.end(), fragment.begin() + static_cast<ptrdiff_t>(at),
                fragment.begin() + static_cast<ptrdiff_t>(at + n));
    const Bytes frame = Frame(src, 1, user);
    all.insert(all.end(), frame.begin(), frame.end());
  }
  return all;
}

TEST_F(Listening, DeliveriesOfAnySizeLoseNoFrame) {
  const Bytes largest = Segmented(10, AnalogFragment(509));  // a fragment of 2047 octets
  const Bytes small = Segmented(10, AnalogFragment(40));
  struct Case {
    const char* what;
    Bytes octets;
    size_t rows;
    const char* firstRowsLast;  // the last point of the first row
  } cases[] = {
      {"a 2047-octet fragment in nine frames", largest, 1, "AI508=508"},
      {"twelve single-frame responses", Join(std::vector<Bytes>(12, small)), 12, "AI39=39"},
      {"noise, then frames", Join({Bytes(5000, 0x05), largest, small}), 2, "AI508=508"},
      {"over a megabyte of frames", Join(std::vector<Bytes>(5300, small)), 5300, "AI39=39"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    result.Clear();
    Deliver(c.octets);
    const auto rows = Rows();
    EXPECT_EQ(rows.size(), c.rows);
    EXPECT_EQ(port->BufferedOctets(), 0);
    if (!rows.empty()) {
      EXPECT_TRUE(Has(rows.front(), c.firstRowsLast)) << "every point of the fragment";
    }
  }
  EXPECT_EQ(port->Counters().Discarded.load(), 0u);
}

// The host hands the octets in the Data block that the packets' text goes
// back in; the first packet replaces the block's contents (and a host's
// allocator may move it). No frame after it may be read from there.
TEST_F(Listening, ADeliveryInTheHostsBlockIsTakenWholeThoughPacketsGoBackInIt) {
  const Bytes small = Segmented(10, AnalogFragment(40));
  {
    SCOPED_TRACE("over a megabyte of frames");
    DeliverInDataBlock(Join(std::vector<Bytes>(5300, small)));
    EXPECT_EQ(Rows().size(), 5300u);
  }
  // The buffer takes 2048 octets first: with noise before them, the frame
  // across that boundary starts at each of its own octets in turn.
  const Bytes twelve = Join(std::vector<Bytes>(12, small));
  for (size_t noise = 0; noise <= small.size(); ++noise) {
    SCOPED_TRACE(noise);
    result.Clear();
    DeliverInDataBlock(Join({Bytes(noise, 0x00), twelve}));
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_TRUE(Has(rows.back(), "AI39=39"));
  }
  EXPECT_EQ(port->Counters().CrcErrors.load(), 0u);
  EXPECT_EQ(port->Counters().BadHeaders.load(), 0u);
}

}  // namespace
}  // namespace zym::test

namespace zym::test {
namespace {

// Polled back to back: the outstation works on the next READ while the
// answer to the last one is decoded. An answer that asks for a confirm is
// confirmed only once its data reached the host, and the next READ follows.
class BackToBack : public ModuleFixture {
 protected:
  BackToBack() {
    Source(ConfigXml({RequestXml("<Memory>1E01</Memory><Address>10</Address><MethodPoll>1</MethodPoll>"
                                 "<PollInterval>0</PollInterval><Timeout>1000</Timeout>")}));
  }
};

TEST_F(BackToBack, TheNextReadGoesOutBeforeTheAnswerIsDecoded) {
  TickAfter(50);
  auto reads = TakeReads();
  ASSERT_EQ(reads.size(), 1u);
  struct Case {
    const char* what;
    uint8_t control;  // FIR FIN, CON as given; the sequence added
    std::vector<int> valuesAtSend;  // per frame sent: 0 before the packet's values, -1 after them
  } cases[] = {
      {"no confirm asked", 0xC0, {0}},
      {"a confirm asked", 0xE0, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t rowsBefore = Rows().size();
    const int valuesBefore = result.Count();
    const uint8_t seq = SequenceOf(reads.back());
    Deliver(Response(10, static_cast<uint8_t>(c.control | seq), AnalogPoint(9)));
    const std::vector<int> at = ValuesAtSend();
    const std::vector<Bytes> sent = TakeSent();
    ASSERT_EQ(sent.size(), c.valuesAtSend.size());
    ASSERT_EQ(Rows().size(), rowsBefore + 1) << "the answer reached the host";
    EXPECT_TRUE(Has(Rows().back(), "AI0=9"));
    for (size_t i = 0; i < sent.size(); ++i)
      EXPECT_EQ(at[i], c.valuesAtSend[i] < 0 ? result.Count() : valuesBefore) << i;
    EXPECT_EQ(sent.back()[12], 0x01) << "the last frame is the next READ";
    reads = {sent.back()};
  }
}

}  // namespace
}  // namespace zym::test

/*
 * Checks TRequestSender against a fake host sink. Each test builds a request with the fixtures,
 * marks it due the way the queue does, sends it, and then inspects the captured frames, the
 * sequence counter, the last-request pointer and the request's waiting and timeout state. A
 * refused or impossible send must leave the request not waiting, with a clear timeout, and must
 * leave the counter unchanged. LinkAddressFromOption is checked for how it maps a double option
 * onto a 16-bit link address.
 */
#include "dnp3/master/RequestSender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zymplatform.h"

#include "tests/dnp3/RequestFixtures.h"

namespace zym {
namespace {

// Records what the host was handed; refuses while `refuse` is set.
struct TFakeHost {
  std::vector<std::vector<uint8_t>> frames;
  bool refuse = false;
  TFrameSink Sink() {
    // The lambda captures this, so the TFakeHost must outlive every sender built from its sink. A
    // false return is the refusal the sender has to handle.
    return [this](std::span<const uint8_t> frame) {
      if (refuse) return false;
      frames.emplace_back(frame.begin(), frame.end());
      return true;
    };
  }
};

uint64_t FixedTick() { return 5000; }

// What the queue does for a due request.
bool SendDue(TRequestSender& sender, TRequestItem& r, uint16_t ownAddress = 1) {
  // Restart runs against a fixed tick of 5000 so the timeout record is set before the send. That
  // lets the refusal tests see SendRequest clear it again.
  zymSetTickSource(FixedTick);
  r.TimeoutRecord.Restart();
  zymSetTickSource(nullptr);
  r.Waiting = true;
  // The sequence comes from the counter, which only advances on an accepted send, so a refused
  // send reuses the same number.
  r.SeqNo = sender.RequestCounter();
  return sender.SendRequest(r, ownAddress);
}

TEST(RequestSender, SendsTheFrameAndCountsAcceptedSends) {
  TFakeHost host;
  TRequestSender sender(host.Sink());
  TRequestItem r = test::MakeRequest(0x0101, kQualifierAll);
  ASSERT_TRUE(SendDue(sender, r));
  EXPECT_EQ(host.frames.at(0), test::RequestCases()[0].Frame);
  EXPECT_EQ(sender.RequestCounter(), 1);
  EXPECT_EQ(sender.LastRequest(), &r);
  EXPECT_TRUE(r.Waiting);
  EXPECT_FALSE(r.TimeoutRecord.IsClear());
}

TEST(RequestSender, SequenceWrapsAfterSixteenSends) {
  TFakeHost host;
  TRequestSender sender(host.Sink());
  TRequestItem r = test::MakeRequest(0x0101, kQualifierAll);
  for (int i = 0; i < 17; ++i) ASSERT_TRUE(SendDue(sender, r));
  ASSERT_EQ(host.frames.size(), 17u);
  // Octet 11 is the application control octet and its low four bits carry the sequence: 0xCF is
  // sequence 15, and after 16 sends the 17th wraps to 0xC0.
  EXPECT_EQ(host.frames[15][11], 0xCF);  // sixteenth: sequence 15
  EXPECT_EQ(host.frames[16][11], 0xC0);  // seventeenth: sequence 0 again
  EXPECT_EQ(host.frames[15], test::RequestCases()[9].Frame);
}

TEST(RequestSender, RefusedSendLeavesTheRequestUnsentAndTheCounterAlone) {
  TFakeHost host;
  TRequestSender sender(host.Sink());
  TRequestItem r = test::MakeRequest(0x0101, kQualifierAll);
  ASSERT_TRUE(SendDue(sender, r));
  host.refuse = true;
  EXPECT_FALSE(SendDue(sender, r));
  EXPECT_FALSE(r.Waiting);
  EXPECT_TRUE(r.TimeoutRecord.IsClear());
  EXPECT_EQ(sender.RequestCounter(), 1);
  EXPECT_EQ(sender.LastRequest(), &r);

  // A sender without a sink sends nothing and never counts.
  TRequestSender noHost(nullptr);
  EXPECT_FALSE(SendDue(noHost, r));
  EXPECT_EQ(noHost.RequestCounter(), 0);
}

TEST(RequestSender, RequestTooLongForOneFrameNeverReachesTheHost) {
  TFakeHost host;
  TRequestSender sender(host.Sink());
  TRequestItem r = test::MakeRequest(0x0101, kQualifierAll);
  r.TooLongForFrame = true;
  EXPECT_FALSE(SendDue(sender, r));
  EXPECT_TRUE(host.frames.empty());
  EXPECT_FALSE(r.Waiting);
}

TEST(RequestSender, OwnAddressAndTargetAddressInTheFrame) {
  TFakeHost host;
  TRequestSender sender(host.Sink());
  TRequestItem r = test::MakeRequest(0x0101, kQualifierAll, 0, 0, {}, 0x1234);
  // The target 0x1234 appears low octet first as 34 12, followed by the own address 0xFFFF as FF
  // FF.
  ASSERT_TRUE(SendDue(sender, r, 0xFFFF));
  EXPECT_EQ(host.frames.at(0),
            (std::vector<uint8_t>{0x05, 0x64, 0x0B, 0xC4, 0x34, 0x12, 0xFF, 0xFF, 0x13, 0xBC,
                                  0xC0, 0xC0, 0x01, 0x01, 0x01, 0x06, 0x15, 0xD4}));
}

TEST(RequestSender, LinkAddressFromOption) {
  const std::pair<double, uint16_t> cases[] = {
      {1, 1}, {1.9, 1}, {65535, 65535}, {65536, 0}, {65537.5, 1}, {-1, 65535}, {NAN, 0}, {INFINITY, 0},
  };
  // Fractions are cut off and values wrap modulo 65536: 65536 gives 0, 65537.5 gives 1 and -1
  // gives 65535. NaN and infinity give 0.
  for (const auto& [option, address] : cases) EXPECT_EQ(LinkAddressFromOption(option), address) << option;
}

}  // namespace
}  // namespace zym

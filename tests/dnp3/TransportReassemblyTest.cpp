// Transport segments of one outstation joined into application fragments,
// and the segments that must be thrown away.
#include "dnp3/transport/TransportReassembly.h"

#include <gtest/gtest.h>

#include <vector>

#include "dnp3/app/AppConfirm.h"
#include "dnp3/app/ResponseDecoder.h"
#include "dnp3/link/LinkFrame.h"

namespace zym {
namespace {

using TOctets = std::vector<uint8_t>;

// One Push call and what it must report: the status, the discard reason, and the fragment the
// reassembly exposes afterwards.
struct TStep {
  TOctets Segment;
  TSegmentStatus Status;
  TReassemblyDiscard Discard = TReassemblyDiscard::None;
  // Steps that are not Complete leave this empty, so they also check that Fragment() shows
  // nothing.
  TOctets Fragment = {};  // when Complete
};

struct TReassemblyCase {
  const char* Name;
  std::vector<TStep> Steps;
};

// Short aliases keep the segment tables readable: each segment's first octet is the transport
// header, made of these flags ORed with a sequence number.
constexpr uint8_t FIR = kTransportFir;
constexpr uint8_t FIN = kTransportFin;
using S = TSegmentStatus;
using D = TReassemblyDiscard;

TEST(TransportReassembly, SegmentSequences) {
  // The cases cover the sequence wrap (62, 63, then 0 is accepted) and a first segment whose
  // number is arbitrary. Out-of-order, repeated or orphaned segments are dropped and the reason is
  // recorded.
  const std::vector<TReassemblyCase> cases = {
      {"one segment with FIR and FIN", {{{FIR | FIN | 5, 1, 2, 3}, S::Complete, D::None, {1, 2, 3}}}},
      {"three segments in sequence, wrapping at 63",
       {{{FIR | 62, 1, 2}, S::Partial},
        {{63, 3}, S::Partial},
        {{FIN | 0, 4, 5}, S::Complete, D::None, {1, 2, 3, 4, 5}}}},
      {"a lost middle segment drops the partial fragment",
       {{{FIR | 0, 1}, S::Partial},
        {{FIN | 2, 3}, S::Dropped, D::OutOfSequence},
        {{FIR | FIN | 3, 9}, S::Complete, D::None, {9}}}},
      {"a repeated segment is out of sequence",
       {{{FIR | 0, 1}, S::Partial}, {{1, 2}, S::Partial}, {{1, 2}, S::Dropped, D::OutOfSequence}}},
      {"a continuation without a first segment",
       {{{FIN | 7, 1, 2}, S::Dropped, D::WithoutFirst}, {{3}, S::Dropped, D::WithoutFirst}}},
      {"a first segment restarts an open fragment",
       {{{FIR | 0, 1}, S::Partial}, {{FIR | FIN | 9, 7}, S::Complete, D::RestartedByFirst, {7}}}},
      {"a transport header alone completes an empty fragment", {{{FIR | FIN}, S::Complete, D::None, {}}}},
      {"no user data at all is ignored", {{{}, S::Ignored}}},
  };
  for (const TReassemblyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh reassembly per case, so an open fragment cannot leak into the next case.
    TTransportReassembly r;
    for (size_t i = 0; i < c.Steps.size(); ++i) {
      const TStep& step = c.Steps[i];
      const TSegmentOutcome outcome = r.Push(step.Segment);
      EXPECT_EQ(outcome.Status, step.Status) << "step " << i;
      EXPECT_EQ(outcome.Discard, step.Discard) << "step " << i;
      const std::span<const uint8_t> f = r.Fragment();
      EXPECT_EQ(TOctets(f.begin(), f.end()), step.Fragment) << "step " << i;
      // InProgress must hold exactly while a fragment is open, that is, only after a Partial step.
      EXPECT_EQ(r.InProgress(), step.Status == S::Partial) << "step " << i;
    }
  }
}

TEST(TransportReassembly, FragmentsStopAt2048Octets) {
  TTransportReassembly r;
  TOctets segment(250, 0xAA);
  uint8_t seq = 0;
  // The header octet is overwritten in place while the 249 data octets after it stay the same.
  segment[0] = FIR | seq++;
  ASSERT_EQ(r.Push(segment).Status, S::Partial);
  for (int i = 0; i < 7; ++i) {  // 8 x 249 = 1992 octets
    segment[0] = seq++;
    ASSERT_EQ(r.Push(segment).Status, S::Partial);
  }
  // The 57 octets are one header plus 56 data; 1992 + 56 = 2048, which equals kMaxFragmentSize.
  TOctets last(57, 0xBB);  // 56 more: exactly 2048
  last[0] = FIN | seq;
  ASSERT_EQ(r.Push(last).Status, S::Complete);
  EXPECT_EQ(r.Fragment().size(), kMaxFragmentSize);

  segment[0] = FIR;
  // Pushes eight more segments (FIR with sequence 0, then 1 to 7) for another 1992 octets. The
  // loop sets the next sequence after each push, so the last one needs number 8.
  for (int i = 0; i < 8; ++i) {
    r.Push(segment);
    segment[0] = static_cast<uint8_t>(i + 1);
  }
  // The 58 octets give 57 data, and 1992 + 57 = 2049 exceeds the limit, so the whole fragment is
  // discarded.
  last.push_back(0xCC);  // one octet too many
  last[0] = FIN | 8;
  const TSegmentOutcome outcome = r.Push(last);
  EXPECT_EQ(outcome.Status, S::Dropped);
  EXPECT_EQ(outcome.Discard, D::TooLong);
  EXPECT_FALSE(r.InProgress());
  EXPECT_FALSE(ReassemblyDiscardText(D::TooLong).empty());
}

// A response of 100 analog points that an outstation sends in three link
// frames: the frames' segments join into one fragment that decodes to all
// 100 points; without the middle frame nothing reaches the decoder.
class ThreeFrameResponse : public testing::Test {
 protected:
  void SetUp() override {
    // Holds 11 header octets plus 5 per point for 100 points, 511 octets in all, which the split
    // below must cut into exactly three frames.
    fragment_ = {0xE3, 0x81, 0x00, 0x00, 0x1E, 0x01, 0x01, 0x00, 0x00, 0x63, 0x00};  // CON, seq 3; 0..99
    for (uint8_t i = 0; i < 100; ++i) fragment_.insert(fragment_.end(), {0x01, i, 0x00, 0x00, 0x00});
    constexpr size_t kShare = kMaxLinkUserData - 1;  // one octet for the transport header
    // Starts at 17 so that the masked sequence numbers are not all starting from zero.
    uint8_t seq = 17;
    for (size_t pos = 0; pos < fragment_.size(); pos += kShare) {
      const size_t size = std::min(kShare, fragment_.size() - pos);
      const bool first = pos == 0;
      // Only the first share carries FIR and only the one ending at the fragment's end carries
      // FIN; middle frames carry neither.
      const bool last = pos + size == fragment_.size();
      // The header octet is the masked running sequence combined with the FIR/FIN flags for this
      // share.
      TOctets user = {static_cast<uint8_t>((seq++ & kTransportSeqMask) | (first ? FIR : 0) | (last ? FIN : 0))};
      user.insert(user.end(), fragment_.begin() + static_cast<long>(pos),
                  fragment_.begin() + static_cast<long>(pos + size));
      frames_.push_back(MakeLinkFrame(0x44, 1, 4, user));
    }
  }

  // Each frame's checked user data through the reassembly.
  TSegmentOutcome Receive(const TOctets& frame) {
    // These checks are non-fatal, so the user data is pushed even when a check fails.
    EXPECT_TRUE(CheckLinkHeader(frame));
    const TLinkUserData user = GatherUserData(frame);
    EXPECT_TRUE(user.CrcOk);
    return reassembly_.Push(user.Data);
  }

  TOctets fragment_;
  std::vector<TOctets> frames_;
  TTransportReassembly reassembly_;
};

TEST_F(ThreeFrameResponse, JoinsIntoOneFragment) {
  ASSERT_EQ(frames_.size(), 3u);
  EXPECT_EQ(Receive(frames_[0]).Status, S::Partial);
  EXPECT_EQ(Receive(frames_[1]).Status, S::Partial);
  EXPECT_EQ(Receive(frames_[2]).Status, S::Complete);
  const std::span<const uint8_t> joined = reassembly_.Fragment();
  // The reassembled octets must equal the original fragment byte for byte before decoding is
  // tried.
  ASSERT_EQ(TOctets(joined.begin(), joined.end()), fragment_);

  TzymParamsList list;
  TDecodeContext context;
  EXPECT_GT(DecodeFragment(joined, context, list), 0);
  EXPECT_EQ(list.Count(), 6 + 100 * 8);
  EXPECT_EQ(list.GetValue("AI99").ToInt32(), 99);
  EXPECT_TRUE(AppConfirmRequested(joined[0]));
  EXPECT_TRUE(AppFinalFragment(joined[0]));
}

TEST_F(ThreeFrameResponse, ALostMiddleFrameDropsTheFragment) {
  EXPECT_EQ(Receive(frames_[0]).Status, S::Partial);
  // Skipping frame 1 makes frame 2's sequence number one too far ahead, so it is taken as out of
  // sequence.
  const TSegmentOutcome outcome = Receive(frames_[2]);
  EXPECT_EQ(outcome.Status, S::Dropped);
  EXPECT_EQ(outcome.Discard, D::OutOfSequence);
  EXPECT_FALSE(ReassemblyDiscardText(outcome.Discard).empty());
  // Dropping also discards the first frame's octets, so nothing is left for the decoder.
  EXPECT_TRUE(reassembly_.Fragment().empty());
  EXPECT_FALSE(reassembly_.InProgress());
}

TEST(AppConfirm, EchoesTheResponseSequence) {
  const struct {
    uint8_t Response;
    std::array<uint8_t, 2> Confirm;
  } cases[] = {
      {0xE3, {0xC3, 0x00}},  // FIR, FIN, CON, seq 3
      {0xAF, {0xCF, 0x00}},  // first of several fragments, seq 15
      {0xF5, {0xD5, 0x00}},  // unsolicited: UNS stays
  };
  // Each response control octet must yield this exact two-octet confirm, with its sequence number
  // echoed.
  for (const auto& c : cases) EXPECT_EQ(BuildAppConfirm(c.Response), c.Confirm) << int(c.Response);
  // The full link frame for a confirm, including its CRC octets, compared against fixed bytes.
  EXPECT_EQ(BuildAppConfirmFrame(4, 1, 0xE3),
            (TOctets{0x05, 0x64, 0x08, 0xC4, 0x04, 0x00, 0x01, 0x00, 0x51, 0xA3, 0xC0, 0xC3, 0x00, 0x98, 0x26}));
  // The confirm's own control octet does not ask for a further confirm.
  EXPECT_FALSE(AppConfirmRequested(0xC3));
  EXPECT_FALSE(AppFinalFragment(0x83));
}

}  // namespace
}  // namespace zym

// The master's side of an outstation's link: what each frame from
// outstation 10 to master 1 is answered with, and what of it goes on.
#include "dnp3/link/LinkSecondary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zym {
namespace {

using TBytes = std::vector<uint8_t>;

// A user-data segment; the tests only compare it octet for octet.
const TBytes kSegment = {0xC0, 0xC1, 0x81, 0x00, 0x00};
// kSends answers frames and passes them on, while kListens passes frames on but sends no replies.
constexpr TLinkStation kSends{1, true, true};
constexpr TLinkStation kListens{1, true, false};
// kDeaf takes no frame, and kAnyMaster, with address 0, takes frames to any destination.
constexpr TLinkStation kDeaf{1, false, true};
constexpr TLinkStation kAnyMaster{0, true, true};

// Builds a frame from outstation 10 to master 1 unless another destination is given.
TBytes From10(uint8_t control, const TBytes& user = {}, uint16_t dest = 1) {
  return MakeLinkFrame(control, dest, 10, user);
}

// Flipping the last octet breaks the last block's CRC while the header stays valid.
TBytes BadBlock(uint8_t control) {
  TBytes frame = From10(control, kSegment);
  frame.back() ^= 0xFF;
  return frame;
}

// Scans from offset 0 and wraps the frame it finds.
TLinkFrame FrameOf(const TBytes& octets) { return LinkFrameAt(octets, ScanLink(octets, 0)); }

TEST(LinkSecondary, AnswersAndPassesOnEachFrameAsTheLinkLayerAsks) {
  using O = TLinkOutcome;
  struct Step {
    const char* what;
    TBytes frame;
    TLinkStation station;
    TLinkOutcome outcome;
    // Control octet of the expected reply.
    int reply;  // -1: none
    // Whether the segment is passed on.
    bool segment;
  } steps[] = {
      {"a master's frame", MakeLinkFrame(0xC4, 1, 10, kSegment), kSends, O::NotOurs, -1, false},
      {"to another master", From10(0x44, kSegment, 2), kSends, O::NotOurs, -1, false},
      {"to another master, taken by one that takes any", From10(0x44, kSegment, 2), kAnyMaster, O::UserData, -1, true},
      {"from an outstation nobody hears", From10(0x44, kSegment), kDeaf, O::NotOurs, -1, false},
      {"the outstation's ACK", From10(0x00), kSends, O::Service, -1, false},
      {"RESET LINK STATES", From10(0x40), kSends, O::Service, kCtrlAck, false},
      {"RESET LINK STATES to a master that only listens", From10(0x40), kListens, O::Service, -1, false},
      {"TEST LINK STATES", From10(0x52), kSends, O::Service, kCtrlAck, false},
      {"REQUEST LINK STATUS", From10(0x49), kSends, O::Service, 0x8B, false},
      {"a primary function the master does not serve", From10(0x4E), kSends, O::Unknown, -1, false},
      {"UNCONFIRMED USER DATA", From10(0x44, kSegment), kSends, O::UserData, -1, true},
      {"CONFIRMED USER DATA", From10(0x73, kSegment), kSends, O::UserData, kCtrlAck, true},
      {"the same sent again: its ACK was lost", From10(0x73, kSegment), kSends, O::Repeat, kCtrlAck, false},
      {"the next with the other frame count bit", From10(0x53, kSegment), kSends, O::UserData, kCtrlAck, true},
      {"RESET LINK STATES forgets it", From10(0x40), kSends, O::Service, kCtrlAck, false},
      {"so the same frame is news again", From10(0x53, kSegment), kSends, O::UserData, kCtrlAck, true},
      {"CONFIRMED USER DATA to a master that only listens", From10(0x73, kSegment), kListens, O::UserData, -1, true},
      {"a bad data block, unconfirmed", BadBlock(0x44), kSends, O::BadCrc, -1, false},
      {"a bad data block, confirmed", BadBlock(0x73), kSends, O::BadCrc, kCtrlNack, false},
  };
  // One link is shared by every step.
  TLinkSecondary link;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const TLinkVerdict verdict = link.Take(FrameOf(step.frame), step.station);
    EXPECT_EQ(verdict.Outcome, step.outcome);
    // Reply is an optional control octet; -1 stands for none.
    EXPECT_EQ(verdict.Reply ? static_cast<int>(*verdict.Reply) : -1, step.reply);
    // Segment stays empty unless the frame's user data is passed on.
    EXPECT_EQ(TBytes(verdict.Segment.begin(), verdict.Segment.end()), step.segment ? kSegment : TBytes{});
  }
}

TEST(LinkSecondary, ABadDataBlockSaysWhichCrcFailed) {
  TLinkSecondary link;
  const TBytes frame = BadBlock(0x44);
  const TLinkVerdict verdict = link.Take(FrameOf(frame), kSends);
  const TLinkUserData user = GatherUserData(frame);
  // The verdict carries the same computed and received CRC that GatherUserData reports for the
  // first bad block.
  EXPECT_EQ(verdict.ComputedCrc, user.ComputedCrc);
  EXPECT_EQ(verdict.ReceivedCrc, user.ReceivedCrc);
  EXPECT_NE(verdict.ComputedCrc, verdict.ReceivedCrc);
}

TEST(LinkSecondary, AReopenedPortRemembersNoFrame) {
  TLinkSecondary link;
  const TBytes frame = From10(0x73, kSegment);
  ASSERT_EQ(link.Take(FrameOf(frame), kSends).Outcome, TLinkOutcome::UserData);
  link.Reset();
  // After Reset the link has no remembered frame count, so the same confirmed frame counts as
  // UserData instead of Repeat.
  EXPECT_EQ(link.Take(FrameOf(frame), kSends).Outcome, TLinkOutcome::UserData);
}

TEST(LinkSecondary, ADamagedHeaderGetsANackWhenItMayHaveAskedForAnAck) {
  struct Case {
    const char* what;
    uint8_t control;
    uint16_t dest;
    TLinkStation station;
    TLinkOutcome outcome;
    int reply;
  } cases[] = {
      {"user data", 0x73, 1, kSends, TLinkOutcome::Damaged, kCtrlNack},
      {"user data to a master that only listens", 0x73, 1, kListens, TLinkOutcome::Damaged, -1},
      {"REQUEST LINK STATUS", 0x49, 1, kSends, TLinkOutcome::Damaged, -1},
      {"to another master", 0x73, 2, kSends, TLinkOutcome::NotOurs, -1},
      {"from an outstation nobody hears", 0x73, 1, kDeaf, TLinkOutcome::NotOurs, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBytes octets = From10(c.control, kSegment, c.dest);
    // Octet 8 is the header's first CRC octet, so the header check fails while the addresses stay
    // readable.
    octets[8] ^= 0xFF;
    // The frame is built directly from the damaged octets, with control taken from octet 3.
    TLinkFrame frame{octets[3], c.dest, 10, octets};
    // TakeDamaged is static, so no link state is involved.
    const TLinkVerdict verdict = TLinkSecondary::TakeDamaged(frame, c.station);
    // Only confirmed user data to a station that replies gets a NACK. Destination and station
    // decide first, so a frame for another master, or one the station does not take, stays
    // NotOurs.
    EXPECT_EQ(verdict.Outcome, c.outcome);
    EXPECT_EQ(verdict.Reply ? static_cast<int>(*verdict.Reply) : -1, c.reply);
  }
}

}  // namespace
}  // namespace zym

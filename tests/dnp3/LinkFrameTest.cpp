/*
 * Tests link-layer frames. MakeLinkHeader writes ten octets ending in their CRC, low octet first.
 * MakeLinkFrame cuts user data into blocks of up to sixteen octets, each followed by its two-octet
 * CRC. LinkFrameLength derives the whole frame size from the LEN octet, CheckLinkHeader validates
 * a header, and GatherUserData joins the blocks back together while checking their CRCs.
 */
#include "dnp3/link/LinkFrame.h"

#include <gtest/gtest.h>

#include <numeric>

namespace zym {
namespace {

using TBytes = std::vector<uint8_t>;

// Octets 0, 1, 2 and so on, wrapping after 255.
TBytes Counting(size_t n) {
  TBytes data(n);
  std::iota(data.begin(), data.end(), uint8_t{0});
  return data;
}

TEST(LinkFrame, HeaderOfAnAcknowledgement) {
  // Arguments are control, destination, source and user length. Addresses go low octet first, and
  // LEN is the user length plus 5.
  const TLinkHeader header = MakeLinkHeader(kCtrlAck, 2, 1, 0);
  EXPECT_EQ(TBytes(header.begin(), header.end()),
            (TBytes{0x05, 0x64, 0x05, 0x80, 0x02, 0x00, 0x01, 0x00, 0x24, 0x69}));
  const TLinkHeader published = MakeLinkHeader(0xC0, 1, 0x0400, 0);
  EXPECT_EQ(TBytes(published.begin(), published.end()),
            (TBytes{0x05, 0x64, 0x05, 0xC0, 0x01, 0x00, 0x00, 0x04, 0xE9, 0x21}));
}

TEST(LinkFrame, UserDataIsCutIntoBlocksOfSixteen) {
  // Sixteen octets fill one block, so LEN is 0x15. A seventeenth octet opens a second block with
  // its own CRC, and LEN becomes 0x16.
  const TBytes sixteen = MakeLinkFrame(kCtrlUnconfirmedData, 2, 1, Counting(16));
  EXPECT_EQ(sixteen, (TBytes{0x05, 0x64, 0x15, 0xC4, 0x02, 0x00, 0x01, 0x00, 0x47, 0xAD,
                             0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                             0x0C, 0x0D, 0x0E, 0x0F, 0xEC, 0x10}));
  const TBytes seventeen = MakeLinkFrame(kCtrlUnconfirmedData, 2, 1, Counting(17));
  EXPECT_EQ(seventeen, (TBytes{0x05, 0x64, 0x16, 0xC4, 0x02, 0x00, 0x01, 0x00, 0x17, 0x3E,
                               0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                               0x0C, 0x0D, 0x0E, 0x0F, 0xEC, 0x10, 0x10, 0x94, 0x4D}));
  // No user data gives a bare ten-octet header.
  EXPECT_EQ(MakeLinkFrame(kCtrlAck, 2, 1, {}).size(), kLinkHeaderSize);
}

TEST(LinkFrame, LengthFromLen) {
  // The frame size is 10 header octets plus the user octets plus 2 per started block of sixteen.
  // LEN 22 means 17 user octets in 2 blocks, so 10+17+4=31. LEN 255 means 250 octets in 16 blocks,
  // so 292. Below LEN 5 the result is LEN plus 5.
  const std::pair<uint8_t, size_t> cases[] = {
      {0, 5}, {4, 9}, {5, 10}, {6, 13}, {11, 18}, {21, 28}, {22, 31}, {37, 46}, {38, 49}, {255, 292},
  };
  for (const auto& [len, length] : cases) EXPECT_EQ(LinkFrameLength(len), length) << int(len);
  for (size_t user : {0, 1, 15, 16, 17, 100, 250})
    EXPECT_EQ(LinkFrameLength(static_cast<uint8_t>(user + 5)), MakeLinkFrame(0xC4, 1, 2, Counting(user)).size());
}

TEST(LinkFrame, HeaderCheckCatchesAnyChangedOctet) {
  const TLinkHeader header = MakeLinkHeader(kCtrlUnconfirmedData, 0x1234, 0x5678, 6);
  EXPECT_TRUE(CheckLinkHeader(header));
  // Flipping one bit in any octet, whether start octets, LEN, addresses or CRC, must fail the
  // check.
  for (size_t i = 0; i < header.size(); ++i) {
    TLinkHeader bad = header;
    bad[i] ^= 0x10;
    EXPECT_FALSE(CheckLinkHeader(bad)) << i;
  }
  // Nine octets are too short to be a header.
  EXPECT_FALSE(CheckLinkHeader(std::span(header).first(9)));
}

TEST(LinkFrame, GatherUserDataRoundTrip) {
  for (size_t user : {0, 1, 15, 16, 17, 32, 33, 250}) {
    const TLinkUserData got = GatherUserData(MakeLinkFrame(kCtrlUnconfirmedData, 1, 2, Counting(user)));
    EXPECT_TRUE(got.CrcOk) << user;
    EXPECT_EQ(got.Data, Counting(user)) << user;
  }
}

TEST(LinkFrame, GatherUserDataReportsTheFirstBadBlock) {
  TBytes frame = MakeLinkFrame(kCtrlUnconfirmedData, 1, 2, Counting(20));
  // The first block spans octets 10 to 27, so this hits the second data octet of the second block.
  frame[10 + 18 + 1] ^= 0xFF;  // second block
  frame[10 + 3] ^= 0x01;       // first block
  const TLinkUserData got = GatherUserData(frame);
  EXPECT_FALSE(got.CrcOk);
  // The first failing block is reported. Its CRC was sent as EC 10 and is read as 0x10EC.
  EXPECT_EQ(got.ReceivedCrc, 0x10EC);  // the first block's CRC as sent
  EXPECT_NE(got.ComputedCrc, got.ReceivedCrc);
  // Data keeps all 20 octets even when a CRC fails.
  EXPECT_EQ(got.Data.size(), 20u);
}

TEST(LinkFrame, GatherUserDataOfShortTails) {
  // Fewer than two octets behind the header hold no block; two octets are an
  // empty block whose CRC is that of no octets.
  const TLinkHeader header = MakeLinkHeader(kCtrlUnconfirmedData, 1, 2, 0);
  TBytes frame(header.begin(), header.end());
  // A single octet behind the header forms no block.
  frame.push_back(0x00);
  EXPECT_TRUE(GatherUserData(frame).Data.empty());
  frame.push_back(0x00);
  const TLinkUserData empty = GatherUserData(frame);
  EXPECT_TRUE(empty.Data.empty());
  EXPECT_FALSE(empty.CrcOk);
  // Two zero octets form an empty block. The CRC over no octets is 0xFFFF, which does not match
  // 0x0000.
  EXPECT_EQ(empty.ComputedCrc, 0xFFFF);
  frame.back() = 0xFF;
  frame[frame.size() - 2] = 0xFF;
  // Setting both CRC octets to FF makes the empty block match.
  EXPECT_TRUE(GatherUserData(frame).CrcOk);
}

}  // namespace
}  // namespace zym

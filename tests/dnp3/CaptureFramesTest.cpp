// Link frames recorded from other DNP3 stacks pass the frame checks.
#include <gtest/gtest.h>

#include <string>

#include "dnp3/link/LinkFrame.h"
#include "tests/dnp3/PcapFile.h"

namespace zym {
namespace {

// Totals over every TCP payload of one capture; each payload's counts are added in.
struct TFrameCount {
  size_t Frames = 0;
  size_t UserOctets = 0;
};

// Every frame of the payload, which must consist of whole frames only.
TFrameCount CheckFrames(const std::vector<uint8_t>& payload) {
  TFrameCount count;
  size_t pos = 0;
  while (pos < payload.size()) {
    const TLinkScan scan = ScanLink(payload, pos);
    // The scan from pos must find a frame that starts exactly at pos, so no stray octets sit
    // between frames.
    EXPECT_EQ(scan.Kind, TLinkScanKind::Frame) << "at " << pos;
    EXPECT_EQ(scan.Offset, pos) << "nothing between frames";
    // On anything but a frame the loop stops, because the scan's Length gives no safe step to the
    // next position.
    if (scan.Kind != TLinkScanKind::Frame) break;
    const TLinkUserData user = GatherUserData(LinkFrameAt(payload, scan).Octets);
    EXPECT_TRUE(user.CrcOk) << "frame at " << pos;
    // User octets must equal the header's LEN octet minus the overhead; for example LEN 0x15 (21)
    // stands for 16 user octets.
    EXPECT_EQ(user.Data.size(), payload[pos + kLinkLenAt] - kLinkLenOverhead);
    ++count.Frames;
    count.UserOctets += user.Data.size();
    // Offset equals pos here, so this steps over exactly one frame to the start of the next.
    pos = scan.Offset + scan.Length;
  }
  return count;
}

TEST(CaptureFrames, RecordedFramesPassTheChecks) {
  // Each capture file is paired with the least number of frames it must yield. The files are read
  // from the ZYM_DNP3_TEST_DATA directory.
  const std::pair<const char*, size_t> captures[] = {
      {"zeek_dnp3_read.pcap", 2}, {"iti_read_and_response.pcap", 3}, {"zeek_dnp3_link_only.pcap", 4}};
  for (const auto& [file, minimumFrames] : captures) {
    SCOPED_TRACE(file);
    TFrameCount total;
    // Payloads are checked one by one, with no reassembly across TCP segments.
    for (const auto& payload : test::ReadTcpPayloads(std::string(ZYM_DNP3_TEST_DATA) + "/" + file)) {
      const TFrameCount c = CheckFrames(payload);
      total.Frames += c.Frames;
      total.UserOctets += c.UserOctets;
    }
    EXPECT_GE(total.Frames, minimumFrames);
    EXPECT_GT(total.UserOctets, 0u);
  }
}

}  // namespace
}  // namespace zym

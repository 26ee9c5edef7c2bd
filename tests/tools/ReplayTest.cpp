// Public captures of real DNP3 traffic replayed through plughost with a
// listen-only request: the values the plug-in decodes are the ones an
// independent dissector (tshark) reads in the same frames, and what it
// does not support is logged, never crashes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "EndToEnd.h"
#include "dnp3/link/LinkFrame.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A listen-only replay of responses that went to master 3: this master's
// own address (1 unless given) hears none of them, and says so and what
// helps; with --own-address 0 they are decoded and nothing is said.
TEST(Replay, ResponsesToAnotherMasterAreNamedWithTheFix) {
  REQUIRE_MODULE();
  // Outstation 10 to master 3: a response with analog input 0 (30.1) = 7.
  const auto frame = zym::MakeLinkFrame(
      0x44, 3, 10, std::vector<uint8_t>{0xC0, 0xC0, 0x81, 0x00, 0x00, 0x1E, 0x01, 0x00, 0x00, 0x00, 0x01, 7, 0, 0, 0});
  std::string hex;
  for (const uint8_t octet : frame) {
    char two[4];
    std::snprintf(two, sizeof two, "%02X ", octet);
    hex += two;
  }
  const std::string dump = WriteText("to-master-3.hex", hex + "\n");
  const std::string config =
      RequestFile("listen-10.xml", {Request({{"Enabled", "0"}, {"Address", "10"}, {"Memory", "1E01"}})});
  const TRun unheard = Plughost({"--replay", dump, "--fast", "--config", config});
  EXPECT_EQ(unheard.Exit, 0) << unheard.Err;
  EXPECT_TRUE(ParsePackets(unheard.Out).empty()) << unheard.Out;
  EXPECT_NE(unheard.Err.find("warning: plughost: replay " + dump + ": its frames go to master address 3, not to this "
                             "master's 1, so none is decoded; --own-address 0"),
            std::string::npos)
      << unheard.Err;
  const TRun heard = Plughost({"--replay", dump, "--fast", "--config", config, "--own-address", "0"});
  EXPECT_EQ(heard.Exit, 0) << heard.Err;
  const auto packets = ParsePackets(heard.Out);
  ASSERT_EQ(packets.size(), 1u) << heard.Err;
  EXPECT_EQ(packets[0]["AI0"], "7");
  EXPECT_EQ(heard.Err.find("--own-address"), std::string::npos) << heard.Err;
}

class CaptureReplay : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(CAPTURES_DIR).empty() || !fs::exists(fs::path(CAPTURES_DIR) / "SOURCES.md"))
      GTEST_SKIP() << "the public captures are not here: expected shared/captures beside the source tree "
                      "(or set ZYM_CAPTURES_DIR when configuring)";
  }
  static std::string Capture(const char* name) { return (fs::path(CAPTURES_DIR) / name).string(); }
  // Listens to any outstation for any master: nothing is sent.
  static std::string ListenOnly() {
    return RequestFile("listen.xml", {Request({{"Enabled", "0"}, {"Address", "0"}, {"Memory", "3C01"}})});
  }
  static TRun ReplayFile(const std::string& capture) {
    return Plughost({"--replay", capture, "--fast", "--config", ListenOnly(), "--own-address", "0"});
  }
};

TEST_F(CaptureReplay, EveryCaptureRunsToItsEndWithoutACrash) {
  for (const char* name : {"iti_read_and_response.pcap", "zeek_dnp3_read.pcap", "zeek_dnp3_link_only.pcap",
                           "iti_dnp3_test_data_part1.pcap"}) {
    SCOPED_TRACE(name);
    const TRun run = ReplayFile(Capture(name));
    EXPECT_EQ(run.Exit, 0) << run.Err;
    for (const TPacketOut& p : ParsePackets(run.Out)) EXPECT_NE(p["DATA_SOURCE_ID"], "<none>");
  }
}

// tshark reads frame 6 of zeek_dnp3_read.pcap as 1.2 points 0..8 (1, 0, 1,
// 0, ...), 10.2 points 0..6 (offline but 6) and 30.1 points 0..14 (1007, 3,
// 1005, -11989, ...), from outstation 2 to master 3, captured at
// 2011-12-19 20:40:56.650425 UTC: the packet was received then.
TEST_F(CaptureReplay, ZeekReadResponseValues) {
  if (!ModuleMissing().empty()) GTEST_SKIP() << ModuleMissing();
  const TRun run = ReplayFile(Capture("zeek_dnp3_read.pcap"));
  ASSERT_EQ(run.Exit, 0) << run.Err;
  const auto packets = ParsePackets(run.Out);
  ASSERT_EQ(packets.size(), 1u) << run.Err;
  const TPacketOut& p = packets[0];
  EXPECT_EQ(p.Received, "2011-12-19T20:40:56.650Z");
  EXPECT_EQ(p["TARGET_ADDRESS"], "2");
  EXPECT_EQ(p["SOURCE_ADDRESS"], "3");
  EXPECT_EQ(p["MEMORY"], "0102");
  EXPECT_EQ(p["DI0"], "1");
  EXPECT_EQ(p["DI1"], "0");
  EXPECT_EQ(p["DI2"], "1");
  EXPECT_EQ(p["DO0_ONLINE"], "false");
  EXPECT_EQ(p["DO6_ONLINE"], "true");
  EXPECT_EQ(p["AI0"], "1007");
  EXPECT_EQ(p["AI1"], "3");
  EXPECT_EQ(p["AI3"], "-11989");
}

// tshark reads the response of iti_read_and_response.pcap as 1.2 points
// 0..9, all 0 with "Offline, Restart" (flags 0x02), then 3.2, which this
// plug-in does not decode: the walk stops there with a logged error.
// The double-bit inputs (3.2) after the binary inputs no longer end the
// response: the counters, analogs and outputs after them are decoded too.
TEST_F(CaptureReplay, ItiResponseDecodesPastTheDoubleBitInputs) {
  if (!ModuleMissing().empty()) GTEST_SKIP() << ModuleMissing();
  const TRun run = ReplayFile(Capture("iti_read_and_response.pcap"));
  ASSERT_EQ(run.Exit, 0) << run.Err;
  const auto packets = ParsePackets(run.Out);
  ASSERT_EQ(packets.size(), 1u) << run.Err;
  EXPECT_EQ(packets[0]["DI0"], "0");
  EXPECT_EQ(packets[0]["DI9"], "0");
  EXPECT_EQ(packets[0]["DI9_STATE"], "2");
  EXPECT_EQ(packets[0]["DI9_RESTART"], "true");
  EXPECT_EQ(packets[0]["DI9_ONLINE"], "false");
  EXPECT_EQ(packets[0]["DBI9"], "0");
  EXPECT_EQ(packets[0]["DBI9_STATE"], "2");
  EXPECT_EQ(packets[0]["DBI9_RESTART"], "true");
  EXPECT_EQ(packets[0]["AI0"], "0");
  EXPECT_EQ(packets[0]["AO9"], "0");
  EXPECT_EQ(run.Err.find("Unsupported ObjVar"), std::string::npos) << run.Err;
}

// tshark reads the class 0 answer of zeek_dnp3_link_only.pcap as two
// fragments over several link frames each: 1.1 0..1023, 10.2 0..511 (0,
// online), 30.5 0..275 (0.014252, -0.000187647, ...), then 30.5 276..499
// and 40.3 0..99 (1, 0, ...), from outstation 1 to master 100.
TEST_F(CaptureReplay, ZeekClassZeroAnswerInSeveralFrames) {
  if (!ModuleMissing().empty()) GTEST_SKIP() << ModuleMissing();
  const TRun run = ReplayFile(Capture("zeek_dnp3_link_only.pcap"));
  ASSERT_EQ(run.Exit, 0) << run.Err;
  const auto packets = ParsePackets(run.Out);
  ASSERT_EQ(packets.size(), 2u) << run.Err;
  EXPECT_EQ(packets[0]["TARGET_ADDRESS"], "1");
  EXPECT_EQ(packets[0]["DO0"], "0");
  EXPECT_EQ(packets[0]["DO0_ONLINE"], "true");
  EXPECT_EQ(packets[0]["AI0"].substr(0, 7), "0.01425");
  EXPECT_EQ(packets[0]["AI1"].substr(0, 9), "-0.000187");
  EXPECT_EQ(packets[1]["AO0"], "1");
  EXPECT_EQ(packets[1]["AO1"], "0");
}

TEST_F(CaptureReplay, ATruncatedCaptureSaysWhereItEnds) {
  std::ifstream in(Capture("zeek_dnp3_read.pcap"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 200u);
  const auto cut = TempFolder() / "truncated.pcap";
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 30);
  const TRun run = ReplayFile(cut.string());
  EXPECT_EQ(run.Exit, 1) << run.Err;
  EXPECT_NE(run.Err.find("truncated.pcap: capture truncated or damaged at packet"), std::string::npos) << run.Err;
}

}  // namespace
}  // namespace e2e

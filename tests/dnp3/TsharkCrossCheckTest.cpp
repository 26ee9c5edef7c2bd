// The frames this module sends, as an independent DNP3 dissector (tshark)
// reads them: valid CRCs and the object header the request asked for.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/zymFormat.h"
#include "dnp3/LinkFrame.h"
#include "dnp3/RequestBuilder.h"
#include "tests/dnp3/PcapFile.h"
#include "tests/dnp3/RequestFixtures.h"

namespace zym {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTshark = "tshark";

bool HaveTshark() { return std::system("tshark -v >/dev/null 2>&1") == 0; }

// Output of a command; stderr is dropped (tshark warns when run as root).
std::string RunCommand(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) {
    status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  status = pclose(pipe);
  return out;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

fs::path TempFolder() {
  const char* base = std::getenv("ZYM_TEST_TMP");
  fs::path folder = fs::path(base ? base : fs::temp_directory_path().string()) / "dnp3-tshark";
  fs::create_directories(folder);
  return folder;
}

// One line per packet: CRC statuses, function, object, prefix, range,
// source, destination, application sequence.
const char* const kFields =
    " -e dnp.hdr.CRC.status -e dnp.data_chunk.CRC.status -e dnp3.al.func -e dnp3.al.obj"
    " -e dnp3.al.objq.prefix -e dnp3.al.objq.range -e dnp3.src -e dnp3.dst -e dnp3.al.seq";

std::string Dissect(const fs::path& pcap, int& status) {
  return RunCommand(
      Format("%s -n -r '%s' -T fields -E separator=';' -E occurrence=a%s", kTshark, pcap.c_str(), kFields), status);
}

// The dissector writes objects as 0x and four lower-case hex digits.
std::string ObjectField(uint16_t objVar) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", objVar);
  return text;
}

enum TColumn { kHeaderCrc, kChunkCrc, kFunction, kObject, kPrefix, kRange, kSource, kDest, kSequence };

constexpr const char* kGood = "1";  // tshark's checksum status "Good"

TEST(TsharkCrossCheck, RequestFramesDecodeWithValidCrcs) {
  if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh installs it); "
                                     "frames were not cross-checked with an independent dissector";
  const auto& cases = test::RequestCases();
  std::vector<test::TBytes> frames;
  for (const auto& c : cases) frames.push_back(BuildReadRequest(c.Request, 1));
  const fs::path pcap = TempFolder() / "requests.pcap";
  test::WriteTcpPcap(pcap.string(), frames);

  int status = 0;
  const std::string out = Dissect(pcap, status);
  ASSERT_EQ(status, 0) << out;
  const std::vector<std::string> lines = Split(out, '\n');
  ASSERT_GE(lines.size(), cases.size()) << out;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].Name + ": " + lines[i]);
    const std::vector<std::string> f = Split(lines[i], ';');
    ASSERT_EQ(f.size(), 9u);
    EXPECT_EQ(f[kHeaderCrc], kGood);
    for (const std::string& chunk : Split(f[kChunkCrc], ',')) EXPECT_EQ(chunk, kGood);
    EXPECT_EQ(f[kFunction], "1");
    EXPECT_EQ(f[kObject], ObjectField(cases[i].ObjVar));
    EXPECT_EQ(f[kPrefix], std::to_string(cases[i].PrefixCode));
    EXPECT_EQ(f[kRange], std::to_string(cases[i].RangeCode));
    EXPECT_EQ(f[kSource], "1");
    EXPECT_EQ(f[kDest], "2");
    EXPECT_EQ(f[kSequence], std::to_string(cases[i].Request.SeqNo & 0x0F));
  }
}

TEST(TsharkCrossCheck, AcknowledgementAndMultiBlockFramesHaveValidCrcs) {
  if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed; frames were not cross-checked";
  // An index list long enough to span several 16-octet blocks.
  TRequestItem many = test::MakeRequest(0x1E02, kQualifierIndexList, 0, 0, {});
  for (int i = 0; i < 100; ++i) many.Params.Indexes.push_back(i * 2);
  many.SeqNo = 5;
  const TLinkHeader ack = MakeLinkHeader(kCtrlAck, 2, 1, 0);
  const std::vector<test::TBytes> frames = {BuildReadRequest(many, 1), test::TBytes(ack.begin(), ack.end())};
  const fs::path pcap = TempFolder() / "frames.pcap";
  test::WriteTcpPcap(pcap.string(), frames);

  int status = 0;
  const std::string out = Dissect(pcap, status);
  ASSERT_EQ(status, 0) << out;
  const std::vector<std::string> lines = Split(out, '\n');
  ASSERT_GE(lines.size(), 2u) << out;
  const std::vector<std::string> request = Split(lines[0], ';');
  ASSERT_EQ(request.size(), 9u) << lines[0];
  EXPECT_EQ(request[kHeaderCrc], kGood);
  const std::vector<std::string> chunks = Split(request[kChunkCrc], ',');
  EXPECT_EQ(chunks.size(), 7u) << lines[0];  // 6 + 1 + 100 = 107 octets of user data
  for (const std::string& chunk : chunks) EXPECT_EQ(chunk, kGood);
  EXPECT_EQ(request[kObject], ObjectField(0x1E02));
  EXPECT_EQ(request[kPrefix], "1");
  EXPECT_EQ(request[kRange], "7");
  const std::vector<std::string> ackFields = Split(lines[1], ';');
  ASSERT_EQ(ackFields.size(), 9u) << lines[1];
  EXPECT_EQ(ackFields[kHeaderCrc], kGood);
  EXPECT_EQ(ackFields[kChunkCrc], "");
}

}  // namespace
}  // namespace zym

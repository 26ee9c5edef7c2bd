// The frames this module sends, as an independent DNP3 dissector (tshark)
// reads them: valid CRCs and the object header the request asked for; and
// the values of recorded responses, as the same dissector reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/zymFormat.h"
#include "dnp3/app/ResponseDecoder.h"
#include "dnp3/link/LinkFrame.h"
#include "dnp3/master/RequestBuilder.h"
#include "dnp3/transport/TransportReassembly.h"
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

// The dissector writes objects as 0x and four lower-case hex digits.
std::string ObjectField(uint16_t objVar) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", objVar);
  return text;
}

enum TColumn { kHeaderCrc, kChunkCrc, kFunction, kObject, kPrefix, kRange, kSource, kDest, kSequence, kColumns };

constexpr const char* kGood = "1";  // tshark's checksum status "Good"

class TsharkCrossCheck : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTshark())
      GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh installs it); "
                      "frames were not cross-checked with an independent dissector";
  }

  // The dissector's fields of each frame, one row per frame sent; empty
  // after a reported failure.
  std::vector<std::vector<std::string>> Dissect(const std::vector<test::TBytes>& frames, const char* name) {
    const fs::path pcap = TempFolder() / name;
    test::WriteTcpPcap(pcap.string(), frames);
    int status = 0;
    const std::string out = RunCommand(
        Format("%s -n -r '%s' -T fields -E separator=';' -E occurrence=a%s", kTshark, pcap.string().c_str(), kFields), status);
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : Split(out, '\n'))
      if (!line.empty()) rows.push_back(Split(line, ';'));
    const bool complete = status == 0 && rows.size() == frames.size() &&
                          std::all_of(rows.begin(), rows.end(), [](const auto& r) { return r.size() == kColumns; });
    if (!complete) {
      ADD_FAILURE() << "tshark exit status " << status << ", output:\n" << out;
      rows.clear();
    }
    return rows;
  }
};

TEST_F(TsharkCrossCheck, RequestFramesDecodeWithValidCrcs) {
  const auto& cases = test::RequestCases();
  std::vector<test::TBytes> frames;
  for (const auto& c : cases) frames.push_back(BuildReadRequest(c.Request, 1));
  const auto rows = Dissect(frames, "requests.pcap");
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(cases[i].Name);
    const std::vector<std::string>& f = rows[i];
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

TEST_F(TsharkCrossCheck, AcknowledgementAndMultiBlockFramesHaveValidCrcs) {
  // An index list long enough to span several 16-octet blocks.
  TRequestItem many = test::MakeRequest(0x1E02, kQualifierIndexList, 0, 0, {});
  for (int i = 0; i < 100; ++i) many.Params.Indexes.push_back(i * 2);
  many.SeqNo = 5;
  const TLinkHeader ack = MakeLinkHeader(kCtrlAck, 2, 1, 0);
  const auto rows = Dissect({BuildReadRequest(many, 1), test::TBytes(ack.begin(), ack.end())}, "frames.pcap");
  if (rows.empty()) return;
  const std::vector<std::string>& request = rows[0];
  EXPECT_EQ(request[kHeaderCrc], kGood);
  const std::vector<std::string> chunks = Split(request[kChunkCrc], ',');
  EXPECT_EQ(chunks.size(), 7u);  // 6 + 1 + 100 = 107 octets of user data
  for (const std::string& chunk : chunks) EXPECT_EQ(chunk, kGood);
  EXPECT_EQ(request[kObject], ObjectField(0x1E02));
  EXPECT_EQ(request[kPrefix], "1");
  EXPECT_EQ(request[kRange], "7");
  EXPECT_EQ(request[kSequence], "5");
  EXPECT_EQ(rows[1][kHeaderCrc], kGood);
  EXPECT_EQ(rows[1][kChunkCrc], "");
}

// The values of every response fragment of a capture, decoded as the
// receive path decodes them, and the log lines the decoding wrote.
struct TCaptureValues {
  std::vector<std::string> Analogs, Counters, AnalogOutputs;  // values in decoding order
  std::vector<std::string> DoubleBits;                        // states 0-3
  // Points with a time, as "state@milliseconds since 1970".
  std::vector<std::string> TimedBinaries, TimedDoubleBits;
  std::vector<std::string> Log;
};

// An OLE date as whole milliseconds since 1970.
int64_t DateMilliseconds(double date) {
  constexpr double kUnixEpochDays = 25569.0;
  return std::llround((date - kUnixEpochDays) * 86400000.0);
}

std::string Timed(const std::string& state, int64_t milliseconds) { return state + "@" + std::to_string(milliseconds); }

// Names such as AI12: the memory type word followed by digits only.
bool IsBaseName(const std::string& name, const std::string& word) {
  return name.size() > word.size() && name.compare(0, word.size(), word) == 0 &&
         name.find_first_not_of("0123456789", word.size()) == std::string::npos;
}

TCaptureValues DecodeCapture(const std::string& file) {
  TCaptureValues out;
  TDecodeContext context;
  context.Log = [&out](TDecodeLogKind, std::string_view text) { out.Log.emplace_back(text); };
  TTransportReassembly reassembly;
  for (const auto& payload : test::ReadTcpPayloads(file)) {
    for (size_t pos = 0; pos < payload.size();) {
      const TLinkScan scan = ScanLink(payload, pos);
      if (scan.Kind != TLinkScanKind::Frame) break;
      pos = scan.Offset + scan.Length;
      const TLinkFrame frame = LinkFrameAt(payload, scan);
      if (frame.Control & kCtrlDir) continue;  // from a master
      const TLinkUserData user = GatherUserData(frame.Octets);
      if (!user.CrcOk || user.Data.empty()) continue;
      if (reassembly.Push(user.Data).Status != TSegmentStatus::Complete) continue;
      const std::span<const uint8_t> fragment = reassembly.Fragment();
      if (fragment.size() < 2 || (fragment[1] != 0x81 && fragment[1] != 0x82)) continue;
      TzymParamsList list;
      DecodeFragment(fragment, context, list);
      std::string state;  // of the last binary or double-bit point: its time follows it
      for (int i = 0; i < list.Count(); ++i) {
        const TzymParamsListItem* item = list.GetItem(i);
        const std::string value = item->Value().ToAnsi();
        if (IsBaseName(item->Name, "AI")) out.Analogs.push_back(value);
        if (IsBaseName(item->Name, "CNT")) out.Counters.push_back(value);
        if (IsBaseName(item->Name, "AO")) out.AnalogOutputs.push_back(value);
        if (IsBaseName(item->Name, "DI")) state = value;
        if (IsBaseName(item->Name, "DBI")) out.DoubleBits.push_back(state = value);
        const bool time = item->Name.size() > 5 && item->Name.compare(item->Name.size() - 5, 5, "_TIME") == 0;
        if (time && IsBaseName(item->Name.substr(0, item->Name.size() - 5), "DI"))
          out.TimedBinaries.push_back(Timed(state, DateMilliseconds(item->Value().ToDouble())));
        if (time && IsBaseName(item->Name.substr(0, item->Name.size() - 5), "DBI"))
          out.TimedDoubleBits.push_back(Timed(state, DateMilliseconds(item->Value().ToDouble())));
      }
    }
  }
  return out;
}

// The dissector's values of one field over the whole capture, in order.
std::vector<std::string> DissectorValues(const std::string& file, const char* field) {
  int status = 0;
  const std::string out = RunCommand(
      Format("%s -n -r '%s' -T fields -E occurrence=a -E aggregator=';' -e %s", kTshark, file.c_str(), field), status);
  std::vector<std::string> values;
  for (const std::string& line : Split(out, '\n'))
    for (const std::string& value : Split(line, ';'))
      if (!value.empty()) values.push_back(value);
  return values;
}

TEST_F(TsharkCrossCheck, RecordedResponsesGiveTheDissectorsValues) {
  for (const char* name : {"iti_read_and_response.pcap", "zeek_dnp3_read.pcap", "iti_dnp3_test_data_part1.pcap"}) {
    SCOPED_TRACE(name);
    const std::string file = std::string(ZYM_DNP3_TEST_DATA) + "/" + name;
    const TCaptureValues values = DecodeCapture(file);
    for (const std::string& line : values.Log) EXPECT_EQ(line.find("Unsupported ObjVar"), std::string::npos) << line;
    EXPECT_EQ(values.Analogs, DissectorValues(file, "dnp3.al.ana.int"));
    EXPECT_EQ(values.Counters, DissectorValues(file, "dnp3.al.cnt"));
    EXPECT_EQ(values.AnalogOutputs, DissectorValues(file, "dnp3.al.anaout.int"));
  }
}

// The dissector's fields of the packets that pass `filter`: one row per
// packet, each field's occurrences in order.
std::vector<std::vector<std::vector<std::string>>> DissectorRows(const std::string& file, const char* filter,
                                                                 const std::vector<const char*>& fields) {
  std::string command = Format("%s -n -r '%s' -Y '%s' -T fields -E occurrence=a -E aggregator=';' -E separator='|'",
                               kTshark, file.c_str(), filter);
  for (const char* field : fields) command += std::string(" -e ") + field;
  int status = 0;
  const std::string out = RunCommand(command, status);
  EXPECT_EQ(status, 0) << command;
  std::vector<std::vector<std::vector<std::string>>> rows;
  for (const std::string& line : Split(out, '\n')) {
    if (line.empty()) continue;
    rows.emplace_back();
    for (const std::string& field : Split(line, '|')) rows.back().push_back(field.empty() ? std::vector<std::string>{} : Split(field, ';'));
    EXPECT_EQ(rows.back().size(), fields.size()) << line;
    rows.back().resize(fields.size());
  }
  return rows;
}

// The dissector's absolute time ("Oct 11, 2004 10:16:34.018000000 UTC") as
// milliseconds since 1970.
int64_t DissectorTime(const std::string& text) {
  static const std::string kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  char month[4] = {};
  int day = 0, year = 0, hour = 0, minute = 0;
  double seconds = 0;
  const bool read = std::sscanf(text.c_str(), "%3s %d, %d %d:%d:%lf", month, &day, &year, &hour, &minute, &seconds) == 6;
  const size_t m = kMonths.find(month);
  EXPECT_TRUE(read && m != std::string::npos && m % 3 == 0) << text;
  if (!read || m == std::string::npos) return 0;
  const std::chrono::sys_days date{std::chrono::year{year} / static_cast<int>(m / 3 + 1) / day};
  const int64_t days = date.time_since_epoch().count();
  return (days * 86400 + hour * 3600 + minute * 60) * 1000 + std::llround(seconds * 1000);
}

// Relative seconds ("1.011000000") as milliseconds.
int64_t DissectorMilliseconds(const std::string& text) { return std::llround(std::stod(text) * 1000); }

// The points of packets with one common time of occurrence each, as
// "state@milliseconds": the common time plus each point's relative time.
// stateOf gives the state of the row's k-th point.
template <typename TStateOf>
std::vector<std::string> DissectorTimedStates(const std::vector<std::vector<std::vector<std::string>>>& rows,
                                              size_t timeField, size_t relativeField, TStateOf stateOf) {
  std::vector<std::string> out;
  for (const auto& row : rows) {
    EXPECT_EQ(row[timeField].size(), 1u) << "one common time of occurrence per packet";
    if (row[timeField].size() != 1) continue;
    const int64_t common = DissectorTime(row[timeField][0]);
    for (size_t k = 0; k < row[relativeField].size(); ++k)
      out.push_back(Timed(stateOf(row, k), common + DissectorMilliseconds(row[relativeField][k])));
  }
  return out;
}

TEST_F(TsharkCrossCheck, RecordedRelativeTimesAddToTheCommonTimeAsTheDissectorsDo) {
  const std::string file = std::string(ZYM_DNP3_TEST_DATA) + "/iti_dnp3_test_data_part1.pcap";
  const TCaptureValues values = DecodeCapture(file);
  enum { kState, kTime, kRelative };
  const auto rows = DissectorRows(file, "dnp3.al.obj == 0x0203",
                                  {"dnp3.al.biq.b7", "dnp3.al.timestamp", "dnp3.al.reltimestamp"});
  const auto expected =
      DissectorTimedStates(rows, kTime, kRelative, [](const auto& row, size_t k) { return row[kState].at(k); });
  ASSERT_FALSE(expected.empty()) << "the capture holds 2.3 objects after a 51.1";
  EXPECT_EQ(values.TimedBinaries, expected);
}

// Double-bit inputs in every form the dissector reads, each object in a
// packet of its own: 3.2 with flags, 3.1 packed, 4.2 events with absolute
// times. (It reads no 4.3, the relative-time events: the recorded 2.3
// objects above check relative times.)
std::vector<test::TBytes> DoubleBitFrames() {
  constexpr uint64_t kTime = 1'700'000'000'123;
  auto time = [](uint64_t ms) {
    test::TBytes octets;
    for (int k = 0; k < 6; ++k) octets.push_back(static_cast<uint8_t>(ms >> (8 * k)));
    return octets;
  };
  test::TBytes events = {0x04, 0x02, 0x28, 0x03, 0x00};
  const std::pair<uint8_t, uint64_t> kEvents[] = {{0x41, kTime}, {0xC1, kTime + 1000}, {0x81, kTime + 65535}};
  uint8_t index = 0;
  for (const auto& [status, ms] : kEvents) {
    events.insert(events.end(), {index, 0x00, status});
    const test::TBytes t = time(ms);
    events.insert(events.end(), t.begin(), t.end());
    index += 2;
  }
  const std::vector<test::TBytes> objects = {
      {0x03, 0x02, 0x00, 0x00, 0x03, 0x01, 0x41, 0x81, 0xC1},
      {0x03, 0x01, 0x00, 0x00, 0x07, 0xE4, 0x1B},
      events,
  };
  std::vector<test::TBytes> frames;
  uint8_t seq = 0;
  for (const auto& object : objects) {
    test::TBytes user = {static_cast<uint8_t>(0xC0 | seq), static_cast<uint8_t>(0xC0 | seq), 0x81, 0x00, 0x00};
    user.insert(user.end(), object.begin(), object.end());
    frames.push_back(MakeLinkFrame(0x44, 1, 10, user));
    ++seq;
  }
  return frames;
}

TEST_F(TsharkCrossCheck, DoubleBitStatesAndTheirTimesGiveTheDissectorsValues) {
  const fs::path file = TempFolder() / "double-bits.pcap";
  test::WriteTcpPcap(file.string(), DoubleBitFrames());
  const TCaptureValues values = DecodeCapture(file.string());
  for (const std::string& line : values.Log) ADD_FAILURE() << line;
  // The dissector shows a status octet's two state bits as its bits 7 and
  // 6, and a packed state as a two-bit value.
  enum { kBit7, kBit6, kPacked, kTime };
  const auto rows = DissectorRows(file.string(), "dnp3", {"dnp3.al.biq.b7", "dnp3.al.biq.b6", "dnp3.al.2bit", "dnp3.al.timestamp"});
  ASSERT_EQ(rows.size(), 3u);
  const auto statusState = [](const auto& row, size_t k) {
    return std::to_string(std::stoi(row[kBit7].at(k)) * 2 + std::stoi(row[kBit6].at(k)));
  };
  std::vector<std::string> states, timed;
  for (size_t k = 0; k < rows[0][kBit7].size(); ++k) states.push_back(statusState(rows[0], k));
  states.insert(states.end(), rows[1][kPacked].begin(), rows[1][kPacked].end());
  for (size_t k = 0; k < rows[2][kBit7].size(); ++k) {
    states.push_back(statusState(rows[2], k));
    timed.push_back(Timed(states.back(), DissectorTime(rows[2][kTime].at(k))));
  }
  EXPECT_EQ(states, (std::vector<std::string>{"0", "1", "2", "3", "0", "1", "2", "3", "3", "2", "1", "0", "1", "3", "2"}));
  EXPECT_EQ(values.DoubleBits, states);
  EXPECT_EQ(values.TimedDoubleBits, timed);
}

}  // namespace
}  // namespace zym

// plughost and the plug-in against the simulated outstation over real
// loopback TCP and a pseudo-terminal: every read mode, once and polled
// requests, reconnects, events with their confirmations, long responses and
// every injected fault; and plughost's answers to bad input.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "EndToEnd.h"
#include "platform/AnsiText.h"

namespace e2e {
namespace {

// The value column of the first CSV row of that name.
std::string FirstValue(const std::string& csv, const std::string& name) {
  const size_t at = csv.find("," + name + ",");
  if (at == std::string::npos) return "<none>";
  // The search starts at the first character after ",name,", which is the type column. The next
  // comma ends the type, and the value runs to the end of the line. For the row
  // "1,1,T,AI3,i32,0\n", at points at the comma before AI3, the search starts at "i32", and the
  // value is "0". If the row has no newline, find returns npos and substr takes the rest of the
  // text.
  const size_t value = csv.find(',', at + name.size() + 2) + 1;
  return csv.substr(value, csv.find('\n', value) - value);
}

// A loopback port with nothing listening on it.
std::string ClosedEndpoint() { return "127.0.0.1:" + std::to_string(FreeLoopbackPort()); }

// Enabled, Address and Memory always replace what the caller passed. Timeout is added with
// emplace, so a caller's own Timeout stays. Because the keys sit in a std::map, Request writes the
// elements in alphabetical order, whatever order the caller used.
std::string Once(const std::string& memory, std::map<std::string, std::string> more = {}) {
  more["Enabled"] = "1";
  more["Address"] = "10";
  more["Memory"] = memory;
  more.emplace("Timeout", "3000");
  return Request(more);
}

// Adds the two polling keys and hands the rest to Once. A Timeout in more still wins over the
// default of 3000.
std::string Polled(const std::string& memory, const std::string& intervalMs, std::map<std::string, std::string> more = {}) {
  more["MethodPoll"] = "1";
  more["PollInterval"] = intervalMs;
  return Once(memory, more);
}

// The closing line of a data source's counters: "port 1 (HOST:PORT): 4 polls, ...".
struct TCounters {
  // Each counter starts at -1 so that a missing counters line, or one that sscanf stops reading
  // partway, shows as -1 in the checks and not as a plausible zero.
  int Polls = -1, Answers = -1, Timeouts = -1, CrcErrors = -1, Events = -1, Unsolicited = -1;
};
// Reads the first counters line for this endpoint. Tests that expect several lines pass only the
// part from the last one onward.
TCounters CountersOf(const std::string& err, const std::string& endpoint) {
  TCounters c;
  const std::string head = "info: plughost: port 1 (" + endpoint + "): ";
  const size_t at = err.find(head);
  if (at != std::string::npos)
    std::sscanf(err.c_str() + at + head.size(), "%d polls, %d answers, %d timeouts, %d CRC errors, %d events, %d unsolicited",
                &c.Polls, &c.Answers, &c.Timeouts, &c.CrcErrors, &c.Events, &c.Unsolicited);
  return c;
}

// For each bad input, the case states the exit code and a text the single stderr line must
// contain; stdout must stay empty. In this table, flag, request-file and sources-file problems
// exit with 2, and connecting, loading, serial and replay failures exit with 1.
TEST(PlughostBadInput, SaysWhatAndWhereAndExitsWithTheDocumentedCode) {
  const std::string good = RequestFile("good.xml", {Once("3C01")});
  const std::string malformed = WriteText("malformed.xml", "<MODBUSRTUQUERY>\n<Request>\n</MODBUSRTUQUERY>\n");
  const std::string badHex = WriteText("bad.hex", "05 64 05\nzz\n");
  const std::string badSources = WriteText("bad-sources.txt", "a tcp=127.0.0.1:1\nb\n");
  const std::string noSources = WriteText("no-sources.txt", "# nothing yet\n");
  const std::string missingConfig = WriteText("sources-missing-config.txt", "a tcp=127.0.0.1:1 config=/nonexistent/r.xml\n");
  // Built without serveFirst, so its queue is filled at construction and the very first connect
  // already waits.
  const TUnansweringPeer unanswering;
  const std::string folder = TempFolder().string();
  // The explicit length keeps the embedded NUL, which the char* constructor would stop at. The
  // count of 10 also takes in the literal's closing NUL, so the second line is "0", then NUL, then
  // newline.
  const std::string nulHex = WriteText("nul.hex", std::string("05 64\n0\0\n", 10));
  // A pcap header (version 2.4) whose link type is 147, a user's own.
  const unsigned char userLink[24] = {0xD4, 0xC3, 0xB2, 0xA1, 2, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 147};
  // The array members not listed are zero. The cast lets the 24 raw octets go into the file
  // unchanged.
  const std::string userCapture = WriteText("user-link.pcap", std::string(reinterpret_cast<const char*>(userLink), 24));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit;
    std::string mentions;
  };
  // Each case's argument list is complete in itself. ClosedEndpoint gives a port nothing listens
  // on, so the connect is refused.
  const Case cases[] = {
      {"unknown flag", {"--tcp", "127.0.0.1:1", "--config", good, "--speed", "3"}, 2, "unknown flag '--speed'"},
      {"malformed flag value", {"--tcp", "127.0.0.1:x", "--config", good}, 2, "--tcp 127.0.0.1:x"},
      {"missing configuration", {"--tcp", "127.0.0.1:1", "--config", "/nonexistent/r.xml"}, 2, "/nonexistent/r.xml"},
      {"malformed configuration", {"--tcp", "127.0.0.1:1", "--config", malformed}, 2, malformed + ":3: not well-formed"},
      {"refusing port", {"--tcp", ClosedEndpoint(), "--config", good, "--log-level", "warning"}, 1,
       "Connection refused"},
      {"port without an answer",
       {"--tcp", unanswering.Endpoint(), "--config", good, "--connect-timeout", "0.5", "--log-level", "warning"}, 1,
       "cannot connect to " + unanswering.Endpoint() + ": no answer within 0.5 s"},
      {"missing serial device", {"--serial", "/dev/nonexistent-tty", "--config", good}, 1, "/dev/nonexistent-tty"},
      {"plug-in that does not load", {"--plugin", "/nonexistent/dnp3.so", "--tcp", "127.0.0.1:1", "--config", good}, 1,
       "cannot load the plug-in /nonexistent/dnp3.so"},
      {"missing replay file", {"--replay", "/nonexistent/c.pcap", "--config", good}, 1, "/nonexistent/c.pcap"},
      {"malformed hex dump", {"--replay", badHex, "--config", good, "--fast"}, 1, badHex + ":2: 'z' at column 1"},
      {"hex dump with a NUL", {"--replay", nulHex, "--config", good, "--fast"}, 1, nulHex + ":2: '\\x00' at column 2"},
      {"folder as replay file", {"--replay", folder, "--config", good}, 1, folder + ": it is a folder"},
      {"capture of an unsupported link type", {"--replay", userCapture, "--config", good}, 1,
       userCapture + ": link type 147"},
      {"folder as request file", {"--tcp", "127.0.0.1:1", "--config", folder}, 2, folder + ": it is a folder"},
      {"folder as sources file", {"--sources", folder, "--config", good}, 2, folder + ": it is a folder"},
      {"missing sources file", {"--sources", "/nonexistent/s.txt", "--config", good}, 2, "/nonexistent/s.txt"},
      {"malformed sources file", {"--sources", badSources, "--config", good}, 2, badSources + ":2: no port"},
      {"sources file without sources", {"--sources", noSources}, 2, "names no data source"},
      {"request file of a source missing", {"--sources", missingConfig}, 2, "/nonexistent/r.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A limit of 30 keeps a case that hangs from stalling the whole table.
    const TRun run = Plughost(c.args, 30);
    EXPECT_EQ(run.Exit, c.exit) << run.Err;
    EXPECT_NE(run.Err.find(c.mentions), std::string::npos) << run.Err;
    // The error must be exactly one line, with no stack of follow-up messages.
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << "one line: " << run.Err;
    EXPECT_TRUE(run.Out.empty()) << run.Out;
  }
  // --help must succeed and name every flag listed below on stdout.
  const TRun help = Plughost({"--help"});
  EXPECT_EQ(help.Exit, 0);
  for (const char* flag : {"--plugin", "--tcp", "--serial", "--replay", "--fast", "--config", "--own-address",
                           "--min-interval", "--duration", "--count", "--format", "--log-level", "--sources",
                           "--threads"})
    EXPECT_NE(help.Out.find(flag), std::string::npos) << flag;
}

// ---- with the DNP3 module ------------------------------------------------------

struct TReadCase {
  const char* name;
  std::string request;
  std::map<std::string, std::string> expect;  // name -> printed value
};

// The whole test is skipped when the library lacks the DNP3 module.
TEST(EndToEnd, EveryReadModeOverTcp) {
  REQUIRE_MODULE();
  // The simulator's default database: DIi = (i % 3 == 0), DOi = i % 2,
  // CNTi = 1000 + i, frozen 2000 + i, AIi = 100 i - 300, AOi = 10 i,
  // DBIi = i; frozen analog inputs 1000 i - 1500, octet strings
  // "outstation-sim" and "DNP3".
  const TReadCase cases[] = {
      {"1.1 all", Once("0101"), {{"DI0", "1"}, {"DI1", "0"}, {"DI15", "1"}, {"MEMORY", "0101"}}},
      {"1.2 start/stop", Once("0102", {{"Addr2", "1"}, {"Start", "2"}, {"End", "3"}}),
       {{"DI2", "0"}, {"DI3", "1"}, {"DI3_STATE", "1"}, {"DI3_ONLINE", "true"}, {"MEMORY_ADDRESS", "2"}}},
      {"10.1 all", Once("0A01"), {{"DO0", "0"}, {"DO1", "1"}}},
      {"10.2 virtual range", Once("0A02", {{"Addr3", "1"}, {"Start", "0"}, {"End", "1"}}), {{"DO0", "0"}, {"DO1", "1"}}},
      {"20.1 quantity", Once("1401", {{"Addr4", "1"}, {"Start", "2"}}), {{"CNT0", "1000"}, {"CNT1", "1001"}}},
      {"20.2 all", Once("1402"), {{"CNT7", "1007"}, {"CNT7_STATE", "1"}}},
      {"21.1 index list", Once("1501", {{"Addr5", "1"}, {"Start", "1, 3"}}), {{"CNT1", "2001"}, {"CNT3", "2003"}}},
      {"30.1 start/stop, named", Once("1E01", {{"Addr2", "1"}, {"Start", "0"}, {"End", "2"}, {"Names", "FLOW, PRESSURE"}}),
       {{"FLOW", "-300"}, {"PRESSURE", "-200"}, {"AI2", "-100"}, {"TARGET_ADDRESS", "10"}, {"SOURCE_ADDRESS", "1"}}},
      {"30.2 all", Once("1E02"), {{"AI5", "200"}, {"AI15", "1200"}}},
      {"30.5 float", Once("1E05", {{"Addr2", "1"}, {"Start", "4"}, {"End", "4"}}), {{"AI4", "100"}}},
      {"31.1 frozen analog", Once("1F01", {{"Addr2", "1"}, {"Start", "2"}, {"End", "2"}}), {{"AI2", "500"}}},
      {"40.1 all", Once("2801"), {{"AO3", "30"}}},
      {"40.2 index list", Once("2802", {{"Addr5", "1"}, {"Start", "2"}}), {{"AO2", "20"}}},
      {"3.2 double-bit inputs", Once("0302"), {{"DBI1", "1"}, {"DBI2", "2"}, {"DBI3", "3"}, {"DBI3_ONLINE", "true"}}},
      {"3.1 packed double-bit inputs", Once("0301"), {{"DBI0", "0"}, {"DBI3", "3"}}},
      {"class 0", Once("3C01"),
       {{"DI0", "1"}, {"DO1", "1"}, {"CNT2", "1002"}, {"AI15", "1200"}, {"AO3", "30"}, {"DBI2", "2"},
        {"OSTR0", "outstation-sim"}, {"OSTR1", "DNP3"}}},
  };
  // Each case starts a fresh simulator and rewrites mode.xml, so no case inherits another's
  // connection, events or request list. The expected values follow the database described above.
  // For example, AIi = 100 i - 300 gives AI0 -300 and AI1 -200 for the named 30.1 case, so FLOW
  // and PRESSURE take those two values and AI2 keeps its own name with -100. Frozen counters 2000
  // + i give CNT1 2001 and CNT3 2003, and frozen analogs 1000 i - 1500 give AI2 500.
  for (const TReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TSimulator sim;
    const std::string config = RequestFile("mode.xml", {c.request});
    // "--count 1" ends the run after one packet. "--duration 20" bounds it if no packet comes.
    const TRun run = Plughost({"--tcp", sim.Endpoint(), "--config", config, "--count", "1", "--duration", "20"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const auto packets = ParsePackets(run.Out);
    ASSERT_EQ(packets.size(), 1u) << run.Out << run.Err;
    for (const auto& [name, value] : c.expect) EXPECT_EQ(packets[0][name], value) << name;
    EXPECT_EQ(run.Err.find("error:"), std::string::npos) << run.Err;
  }
}

// A printed value: its type and its text.
struct TTypedValue {
  std::string Type, Value;
  // The defaulted comparison compares the type and the text, so one EXPECT_EQ checks both.
  bool operator==(const TTypedValue&) const = default;
};

// Lets gtest print both sides of a mismatch as "type value".
std::ostream& operator<<(std::ostream& out, const TTypedValue& v) { return out << v.Type << " " << v.Value; }

TTypedValue Typed(const TPacketOut& packet, const std::string& name) {
  for (const TValueOut& v : packet.Values)
    if (v.Name == name) return {v.Type, v.Value};
  return {"<none>", ""};
}

TEST(EndToEnd, FrozenAnalogsOctetStringsAndDoubleBitsArriveNamedAndTyped) {
  REQUIRE_MODULE();
  struct Case {
    const char* name;
    std::vector<std::string> simArgs;
    std::string request;
    std::map<std::string, TTypedValue> expect;
  };
  // Frozen analog inputs and octet strings alone, so that their events
  // (class 3, with a change before every READ) are the only ones.
  const std::string points = WriteText("frozen-and-strings.txt", "fai 0-1 40\nostr 0 first\n");
  // From 1000 i - 1500: AI0 is -1500 and AI3 is 1500, first as i32 with flag members, then as i16
  // without any _STATE. Frozen analogs 1 and 2 give -500 and 500.
  const Case cases[] = {
      {"31.1 with flag", {}, Once("1F01"),
       {{"AI0", {"i32", "-1500"}}, {"AI3", {"i32", "1500"}}, {"AI0_STATE", {"u8", "1"}}, {"AI0_ONLINE", {"bool", "true"}},
        {"AI0_RESTART", {"bool", "false"}}}},
      {"31.6 without flag", {}, Once("1F06", {{"Addr2", "1"}, {"Start", "1"}, {"End", "2"}}),
       {{"AI1", {"i16", "-500"}}, {"AI2", {"i16", "500"}}, {"AI1_STATE", {"<none>", ""}}}},
      {"31.7 single", {}, Once("1F07", {{"Addr2", "1"}, {"Start", "3"}, {"End", "3"}}), {{"AI3", {"f64", "1500"}}}},
      {"110 octet strings", {}, Once("6E00"), {{"OSTR0", {"string", "outstation-sim"}}, {"OSTR1", {"string", "DNP3"}}}},
      {"3.2 double-bit inputs", {}, Once("0302"),
       {{"DBI0", {"u32", "0"}}, {"DBI3", {"u32", "3"}}, {"DBI3_STATE", {"u8", "1"}}, {"DBI3_ONLINE", {"bool", "true"}}}},
      {"33.7 and 111 events", {"--points", points, "--change-every", "1"}, Once("3C04"),
       {{"AI1", {"f64", "51"}}, {"AI1_ONLINE", {"bool", "true"}}, {"AI0", {"<none>", ""}},
        {"OSTR0", {"string", "change 1"}}}},
  };
  // Like the read-mode loop, but warnings also fail here, and each case may pass its own simulator
  // arguments.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSimulator sim(c.simArgs);
    const std::string config = RequestFile("new-objects.xml", {c.request});
    const TRun run = Plughost({"--tcp", sim.Endpoint(), "--config", config, "--count", "1", "--duration", "20"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const auto packets = ParsePackets(run.Out);
    ASSERT_EQ(packets.size(), 1u) << run.Out << run.Err;
    for (const auto& [name, value] : c.expect) EXPECT_EQ(Typed(packets[0], name), value) << name;
    EXPECT_EQ(run.Err.find("error:"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find("warning:"), std::string::npos) << run.Err;
  }
}

TEST(EndToEnd, PolledRequestsRepeatNoSoonerThanTheMinimalInterval) {
  REQUIRE_MODULE();
  TSimulator sim;
  // The request asks for an interval of 10 ms. The run's --min-interval of 150 must override it.
  const std::string config = RequestFile("polled.xml", {Polled("1E01", "10", {{"Addr2", "1"}, {"Start", "0"}, {"End", "1"}})});
  const TRun run = Plughost({"--tcp", sim.Endpoint(), "--config", config, "--count", "4", "--min-interval", "150"});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  const auto packets = ParsePackets(run.Out);
  ASSERT_EQ(packets.size(), 4u);
  // The received stamps are milliseconds of one minute at most apart.
  auto ms = [](const std::string& iso) { return std::stoi(iso.substr(17, 2)) * 1000 + std::stoi(iso.substr(20, 3)); };
  for (size_t i = 1; i < packets.size(); ++i) {
    // ms takes the seconds and milliseconds of the stamp (characters 17-18 and 20-22). Adding
    // 60000 before the modulo handles a minute boundary. From 59.950 to 00.120, ms gives 59950 and
    // 120, and (120 - 59950 + 60000) % 60000 is 170.
    const int gap = (ms(packets[i].Received) - ms(packets[i - 1].Received) + 60000) % 60000;
    EXPECT_GE(gap, 150) << "packet " << i;
  }
}

TEST(EndToEnd, OnceRequestsGoAgainAfterTheConnectionIsBack) {
  REQUIRE_MODULE();
  // The simulator drops the connection after its first answer. --verbose makes it log each read it
  // serves.
  TSimulator sim({"--close-after", "1", "--verbose"});
  const std::string config = RequestFile("once.xml", {Once("1E01", {{"Addr2", "1"}, {"Start", "0"}, {"End", "0"}})});
  const TRun run = Plughost({"--tcp", sim.Endpoint(), "--config", config, "--count", "2", "--duration", "20"});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(ParsePackets(run.Out).size(), 2u) << run.Err;
  // plughost must log that it reopened the port and must send the once request again on the new
  // connection.
  EXPECT_NE(run.Err.find("open again"), std::string::npos) << run.Err;
  // Stop ends the simulator and returns its output, which must show that a second read came in.
  const std::string simLog = sim.Stop();
  EXPECT_NE(simLog.find("read 2 "), std::string::npos) << simLog;
}

// The line drops in the middle of a three-frame answer, its second frame's
// header in (announcing 255 octets), and the outstation accepts again:
// nothing the old connection left swallows the answers on the new one, and
// no wait of the old one runs out.
TEST(EndToEnd, AnAnswerCutShortByAReconnectLeavesNothingBehind) {
  REQUIRE_MODULE();
  const std::string points = WriteText("cut.txt", "ai 0-99 42\n");
  TSimulator sim({"--points", points, "--fault", "cut:312@2"});
  // A Timeout of 5000 ms is long. If a wait left over from the dropped connection ran out, it
  // would show as "No answer" in the checks below.
  const std::string config = RequestFile("cut.xml", {Polled("1E01", "100", {{"Timeout", "5000"}})});
  const TRun run = Plughost({"--tcp", sim.Endpoint(), "--config", config, "--count", "4", "--duration", "30"});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  const auto packets = ParsePackets(run.Out);
  ASSERT_EQ(packets.size(), 4u) << run.Err;
  // Each packet must carry all 100 points of the answer, the last one included.
  for (const TPacketOut& p : packets) EXPECT_EQ(p["AI99"], "42");
  EXPECT_NE(run.Err.find("open again"), std::string::npos) << run.Err;
  // None of these texts may appear on stderr: no timeout, no CRC error and no frame discarded or
  // dropped.
  for (const char* fault : {"No answer", "Invalid CRC", "discarded [", "dropped ["})
    EXPECT_EQ(run.Err.find(fault), std::string::npos) << run.Err;
}

TEST(EndToEnd, EachEventIsReportedOnceBecauseItIsConfirmed) {
  REQUIRE_MODULE();
  TSimulator sim({"--change-every", "1", "--verbose"});
  // Class 1 to 3 events are polled every 30 ms, while the simulator changes values on every read.
  const std::string config = RequestFile("events.xml", {Polled("3C02", "30")});
  const TRun run = Plughost({"--tcp", sim.Endpoint(), "--config", config, "--count", "5", "--duration", "20"});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  std::set<std::string> seen;
  size_t events = 0;
  for (const TPacketOut& p : ParsePackets(run.Out))
    for (const TValueOut& v : p.Values)
      if (v.Name.size() > 5 && v.Name.substr(v.Name.size() - 5) == "_TIME") {
        ++events;
        const std::string base = v.Name.substr(0, v.Name.size() - 5);
        EXPECT_TRUE(seen.insert(base + "@" + v.Value + "=" + p[base]).second) << "reported twice: " << base << " " << v.Value;
      }
  // Five packets should bring at least four events.
  EXPECT_GE(events, 4u);
  const std::string simLog = sim.Stop();
  // The simulator's log must show the master's confirmations, which are what clear events from its
  // buffer.
  EXPECT_NE(simLog.find("confirm seq"), std::string::npos) << simLog;
}

TEST(EndToEnd, AResponseOfSeveralFramesIsOnePacket) {
  REQUIRE_MODULE();
  const std::string points = WriteText("many.txt", "ai 0-99 42\n");
  TSimulator sim({"--points", points});
  const std::string config = RequestFile("long.xml", {Once("1E01")});
  const TRun run = Plughost({"--tcp", sim.Endpoint(), "--config", config, "--count", "1", "--duration", "20"});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  const auto packets = ParsePackets(run.Out);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0]["AI0"], "42");
  EXPECT_EQ(packets[0]["AI99"], "42");
  size_t analogs = 0;
  for (const TValueOut& v : packets[0].Values)
    analogs += v.Name.rfind("AI", 0) == 0 && v.Name.find('_') == std::string::npos;
  EXPECT_EQ(analogs, 100u);
}

// True for the name of a static point's own value ("AI12"), not of its flags
// ("AI12_ONLINE") or of the packet's ("IIN1").
bool IsStaticPointValue(const std::string& name) {
  // The prefix is everything before the first digit, and all characters from there on must be
  // digits. "AI12" passes. "AI12_ONLINE" fails on "_". "IIN1" fails because "IIN" is not a listed
  // prefix, and so do double-bit inputs ("DBI3").
  const size_t digits = name.find_first_of("0123456789");
  static const std::set<std::string> kPrefixes = {"DI", "DO", "CNT", "AI", "AO"};
  return digits != std::string::npos && kPrefixes.count(name.substr(0, digits)) &&
         name.find_first_not_of("0123456789", digits) == std::string::npos;
}

TEST(EndToEnd, AClass0PollOfThousandsOfPointsComesInFragmentsAndEveryPointOnce) {
  REQUIRE_MODULE();
  // 2000 points of each static kind: about 44000 octets of class 0 answer,
  // some twenty fragments of 2048 octets. Counters and frozen counters
  // share the CNT names and tell themselves apart by their values.
  constexpr int kPoints = 2000;
  // points is the simulator's points file, one "kind index value" line per point. expected
  // collects the values that should come out under each printed name.
  std::string points;
  std::map<std::string, std::multiset<std::string>> expected;
  for (int i = 0; i < kPoints; ++i) {
    const std::string n = std::to_string(i);
    // The bool of i % 3 == 0 converts to 0 or 1. For i = 5 the lines are "bi 5 0", "bo 5 1", "cnt
    // 5 100005", "fcnt 5 200005", "ai 5 -2985" and "ao 5 4965".
    const std::pair<const char*, std::pair<const char*, long>> kinds[] = {
        {"bi", {"DI", i % 3 == 0}},       {"bo", {"DO", i % 2}},           {"cnt", {"CNT", 100000 + i}},
        {"fcnt", {"CNT", 200000 + i}}, {"ai", {"AI", 3 * i - 3000}}, {"ao", {"AO", 5000 - 7 * i}},
    };
    for (const auto& [kind, named] : kinds) {
      points += std::string(kind) + " " + n + " " + std::to_string(named.second) + "\n";
      // A multiset, because CNT5 receives both 100005 and 200005, and each must come exactly once.
      expected[named.first + n].insert(std::to_string(named.second));
    }
  }
  TSimulator sim({"--points", WriteText("thousands.txt", points), "--verbose"});
  const std::string config = RequestFile("class0.xml", {Once("3C01", {{"Timeout", "5000"}})});
  // No --count is given: the run lasts its ten seconds so that every fragment arrives.
  const TRun run = Plughost({"--tcp", sim.Endpoint(), "--config", config, "--duration", "10"});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  const std::string simLog = sim.Stop();
  const auto packets = ParsePackets(run.Out);
  // Each fragment becomes its own packet, so the count of packets tracks the fragments.
  EXPECT_GE(packets.size(), 20u) << "a packet for each fragment\n" << simLog;
  std::map<std::string, std::multiset<std::string>> received;
  for (const TPacketOut& p : packets)
    for (const TValueOut& v : p.Values)
      if (IsStaticPointValue(v.Name)) received[v.Name].insert(v.Value);
  // This compares sizes before the loop below, whose use of operator[] inserts empty entries for
  // missing names.
  EXPECT_EQ(received.size(), expected.size()) << "points named";
  size_t wrong = 0;
  for (const auto& [name, values] : expected)
    if (received[name] != values && ++wrong <= 10)
      ADD_FAILURE() << name << ": " << received[name].size() << " values, " << values.size() << " expected";
  EXPECT_EQ(wrong, 0u) << "points missing, repeated or with another value\n" << run.Err;
}

// Milliseconds since 1970 of "YYYY-MM-DDTHH:MM:SS.mmm" (UTC, a Z or none).
int64_t UtcMs(const std::string& text) {
  // Returns 0 when any of the seven numbers is missing. A trailing "Z" is simply not read. timegm
  // interprets the fields as UTC, so the process's time zone plays no part.
  std::tm tm{};
  int ms = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                  &tm.tm_sec, &ms) != 7)
    return 0;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<int64_t>(timegm(&tm)) * 1000 + ms;
}

TEST(EndToEnd, TheMasterClearsTheRestartBitAndSetsTheOutstationsClock) {
  REQUIRE_MODULE();
  // A device just restarted, its clock an hour behind.
  TSimulator sim({"--restarted", "--clock-offset", "-3600000", "--change-every", "2", "--verbose"});
  // The Master element comes before the polled request in the file.
  const std::string master =
      "<Master><ClearRestart>1</ClearRestart><TimeSync>non-LAN</TimeSync><EventsOnIin>1</EventsOnIin>"
      "<Integrity>1</Integrity></Master>";
  const std::string config = RequestFile("duties.xml", {master, Polled("3C01", "300")});
  const TRun run =
      Plughost({"--tcp", sim.Endpoint(), "--config", config, "--duration", "3", "--log-level", "info"});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  const std::string simLog = sim.Stop();
  // "10" is the outstation address that Once sets.
  EXPECT_NE(run.Err.find("Restart bit cleared at 10"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("Time synchronised at 10, delay"), std::string::npos) << run.Err;
  const auto packets = ParsePackets(run.Out);
  ASSERT_GE(packets.size(), 4u) << run.Err;
  // 0x90 is 0x80 | 0x10, the two bits the test requires clear.
  EXPECT_EQ(std::stoi(packets.back()["IIN1"]) & 0x90, 0) << "IIN1.7 and IIN1.4 clear";
  // The outstation's clock after the write, against the system's.
  const size_t at = simLog.find(" time set, clock ");
  ASSERT_NE(at, std::string::npos) << simLog;
  // The marker " time set, clock " is 17 characters long. stoll reads the signed difference that
  // follows it, which must be within 50.
  EXPECT_LE(std::abs(std::stoll(simLog.substr(at + 17))), 50) << simLog.substr(at, 60);
  // Events of the last second carry times of the synchronised clock.
  const int64_t end = UtcMs(packets.back().Received);
  size_t events = 0;
  for (const TPacketOut& p : packets) {
    if (UtcMs(p.Received) < end - 1000) continue;
    for (const TValueOut& v : p.Values) {
      if (v.Name.size() < 5 || v.Name.compare(v.Name.size() - 5, 5, "_TIME") != 0) continue;
      ++events;
      // Each event time must be within 1.5 s of the moment plughost received its packet.
      EXPECT_LE(std::llabs(UtcMs(v.Value) - UtcMs(p.Received)), 1500) << v.Name << " " << v.Value;
    }
  }
  EXPECT_GT(events, 0u) << run.Out.substr(0, 2000);
}

TEST(EndToEnd, EventsComeUnsolicitedOnceEnabledAndEachIsConfirmed) {
  REQUIRE_MODULE();
  TSimulator sim({"--change-every", "1", "--verbose"});
  // Asks the outstation to report classes 1, 2 and 3 unsolicited, besides an integrity poll.
  const std::string master = "<Master><Integrity>1</Integrity><UnsolicitedClasses>1,2,3</UnsolicitedClasses></Master>";
  // Class 0 polls make the simulator's values change; their events come
  // unsolicited, not through any class poll.
  const std::string config = RequestFile("unsolicited.xml", {master, Polled("3C01", "300")});
  const TRun run = Plughost({"--tcp", sim.Endpoint(), "--config", config, "--duration", "3"});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  const std::string simLog = sim.Stop();
  // The simulator must log that unsolicited reporting was switched on.
  ASSERT_NE(simLog.find("unsolicited on"), std::string::npos) << simLog;
  size_t reports = 0, confirmed = 0;
  // Searching again from at + 1 counts each report once. "unsolicited confirm seq " does not
  // contain "unsolicited seq ", so the two counts stay apart.
  for (size_t at = simLog.find("unsolicited seq "); at != std::string::npos; at = simLog.find("unsolicited seq ", at + 1))
    ++reports;
  for (size_t at = simLog.find("unsolicited confirm seq "); at != std::string::npos;
       at = simLog.find("unsolicited confirm seq ", at + 1))
    ++confirmed;
  EXPECT_GE(reports, 3u) << simLog;
  // The last report may still be unconfirmed when the run ends.
  EXPECT_GE(confirmed + 1, reports) << "every report but perhaps the last confirmed\n" << simLog;
  // The closing counters count them: all, but perhaps the last.
  const int events = CountersOf(run.Err, sim.Endpoint()).Unsolicited;
  // If the counters line is missing, Unsolicited stays -1, and as size_t it is huge, so this bound
  // fails.
  EXPECT_LE(static_cast<size_t>(events), reports) << run.Err;
  EXPECT_GE(static_cast<size_t>(events) + 1, reports) << run.Err;
  size_t eventValues = 0;
  for (const TPacketOut& p : ParsePackets(run.Out))
    if (p["MEMORY"] == "0202" || p["MEMORY"] == "1601" || p["MEMORY"] == "2001") ++eventValues;
  EXPECT_GE(eventValues, 3u) << "the reports' events reach the output";
}

TEST(EndToEnd, AnEventBufferOverflowBringsAnIntegrityPollAndNoEventTwice) {
  REQUIRE_MODULE();
  // Five events a READ into a buffer of four: it overflows now and then.
  TSimulator sim({"--change-every", "1", "--event-buffer", "4", "--verbose"});
  const std::string master = "<Master><EventsOnIin>1</EventsOnIin><Integrity>1</Integrity></Master>";
  const std::string config = RequestFile("overflow.xml", {master, Polled("3C01", "200")});
  const TRun run = Plughost({"--tcp", sim.Endpoint(), "--config", config, "--duration", "3"});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  const std::string simLog = sim.Stop();
  size_t integrity = 0;
  // Each occurrence of this object list in the simulator's log counts as one integrity poll.
  for (size_t at = simLog.find("60.2 q06 60.3 q06 60.4 q06 60.1 q06"); at != std::string::npos;
       at = simLog.find("60.2 q06 60.3 q06 60.4 q06 60.1 q06", at + 1))
    ++integrity;
  EXPECT_GE(integrity, 2u) << "at the start, and after an overflow\n" << simLog;
  // An event is its point and its time: none comes twice. Analog input
  // and frozen analog input events share their names; the type of the
  // value before the time tells them apart (32.3 integers, 33.7 floats).
  std::set<std::string> seen;
  size_t events = 0;
  for (const TPacketOut& p : ParsePackets(run.Out)) {
    std::string type;
    for (const TValueOut& v : p.Values) {
      // type keeps the type of the last value before a "_TIME" name, which is the event's own
      // value. It tells analog input events (integers) from frozen analog input events (floats)
      // that share a name.
      if (v.Name.size() <= 5 || v.Name.compare(v.Name.size() - 5, 5, "_TIME") != 0) {
        type = v.Type;
        continue;
      }
      ++events;
      // The key is point, time and value type. A repeated key means the same event was reported
      // twice.
      EXPECT_TRUE(seen.insert(v.Name + " " + v.Value + " " + type).second) << v.Name << " " << v.Value << " twice";
    }
  }
  EXPECT_GT(events, 0u);
  // The overflow is said, as every IIN2 bit is; nothing else goes wrong.
  std::istringstream lines(run.Err);
  // Only lines that start with "error" are checked. Each must be the event buffer overflow report.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("error", 0) == 0) {
      EXPECT_NE(line.find("Event buffer overflow"), std::string::npos) << line;
    }
}

TEST(EndToEnd, AClosedOutputEndsTheRunCleanly) {
  REQUIRE_MODULE();
  TSimulator sim;
  const std::string config = RequestFile("head.xml", {Polled("3C01", "100")});
  // The reader takes one line and goes away; plughost must notice and end.
  const std::string pipeline = "set -o pipefail; '" + std::string(PLUGHOST_PATH) + "' --tcp " + sim.Endpoint() +
                               " --config '" + config + "' 2>/dev/null | head -1";
  // The limit of 20 catches a plughost that never notices the closed pipe.
  const TRun run = e2e::Run({"/bin/bash", "-c", pipeline}, 20);
  EXPECT_EQ(run.Exit, 0) << "plughost did not end, or not cleanly";
  // head passes exactly one line.
  EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 1);
}

// A peer that accepts every connection and closes it at once, counting them.
class TSlammingPeer {
 public:
  TSlammingPeer() {
    // A backlog of 16 lets quick reconnects queue up until the thread accepts them.
    fd_ = ListenOnLoopback(16, port_);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 20 ms poll lets the loop see stop_ soon after the destructor sets it.
        if (poll(&p, 1, 20) <= 0) continue;
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        // Counted before closing, so every connection plughost opened is counted.
        ++accepted_;
        close(c);
      }
    });
  }
  ~TSlammingPeer() {
    // The thread is joined before fd_ is closed, so it never polls a closed descriptor.
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::string Endpoint() const { return "127.0.0.1:" + std::to_string(port_); }
  // accepted_ is atomic because the server thread writes it while the test reads it.
  int Accepted() const { return accepted_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

TEST(EndToEnd, APeerThatClosesAtOnceIsTriedEverMoreSlowly) {
  REQUIRE_MODULE();
  TSlammingPeer peer;
  const std::string config = RequestFile("slam.xml", {Polled("3C01", "100")});
  const TRun run = Plughost({"--tcp", peer.Endpoint(), "--config", config, "--duration", "3"});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  // 100, 200, 400, 800 and 1600 ms apart: six connections in three seconds
  // at the most, where a back-off that restarts at every connect makes thirty.
  EXPECT_GE(peer.Accepted(), 2);
  // Seven leaves one connection of slack above the six counted above.
  EXPECT_LE(peer.Accepted(), 7) << run.Err;
}

TEST(EndToEnd, AReconnectWithoutAnAnswerTimesOutAndIsTriedAgain) {
  REQUIRE_MODULE();
  // With serveFirst, the first connect succeeds and is then closed, and the reconnect meets a full
  // queue.
  TUnansweringPeer peer(true);
  const std::string config = RequestFile("unanswered.xml", {Polled("3C01", "100")});
  const TRun run = Plughost({"--tcp", peer.Endpoint(), "--config", config, "--connect-timeout", "0.3", "--duration", "2"});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  // The message must also name the next attempt, showing that the run keeps trying after the
  // timeout.
  EXPECT_NE(run.Err.find("cannot connect to " + peer.Endpoint() + ": no answer within 0.3 s; next attempt in"),
            std::string::npos)
      << run.Err;
}

TEST(EndToEnd, SigusrPrintsTheCountersAndTheRunGoesOn) {
  REQUIRE_MODULE();
  TSimulator sim;
  const std::string config = RequestFile("usr1.xml", {Polled("1E01", "50")});
  // The run gets SIGUSR1 once, 200 after its start, while its three seconds of polling go on.
  const TRun run = RunAndSignal({PLUGHOST_PATH, "--tcp", sim.Endpoint(), "--config", config, "--duration", "3"}, SIGUSR1,
                                200);
  ASSERT_EQ(run.Exit, 0) << run.Err;
  const std::string head = "info: plughost: port 1 (" + sim.Endpoint() + "): ";
  const size_t first = run.Err.find(head);
  ASSERT_NE(first, std::string::npos) << run.Err;
  // The first and last counters lines must differ: one was printed on the signal and one at the
  // end.
  const size_t last = run.Err.rfind(head);
  EXPECT_NE(first, last) << "once on the signal, once at the end\n" << run.Err;
  // Parses only the closing line, whose counts cover the whole run.
  const TCounters n = CountersOf(run.Err.substr(last), sim.Endpoint());
  EXPECT_GE(n.Answers, 2) << run.Err;
  EXPECT_NE(run.Err.find("round trip ", last), std::string::npos) << run.Err;
}

TEST(EndToEnd, TheRunEndsWithTheCountersOfEachDataSource) {
  REQUIRE_MODULE();
  struct Case {
    std::string fault;  // empty: none
    int timeouts, crcErrors;
  };
  // Each case names a fault and the timeouts and CRC errors it must cost. "silence@2" costs one
  // timeout. "bad-block-crc@2" costs one CRC error and, with that answer lost, one timeout.
  const Case cases[] = {{"", 0, 0}, {"silence@2", 1, 0}, {"bad-block-crc@2", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // An empty fault passes no --fault at all.
    TSimulator sim(c.fault.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--fault", c.fault});
    // A Timeout of 500 ms keeps the lost answer's wait short.
    const std::string config = RequestFile("counted.xml", {Polled("1E01", "20", {{"Timeout", "500"}})});
    const TRun run = Plughost({"--tcp", sim.Endpoint(), "--config", config, "--count", "3", "--duration", "30"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const TCounters n = CountersOf(run.Err, sim.Endpoint());
    EXPECT_GE(n.Answers, 3) << run.Err;
    EXPECT_EQ(n.Timeouts, c.timeouts) << run.Err;
    EXPECT_EQ(n.CrcErrors, c.crcErrors) << run.Err;
    EXPECT_EQ(n.Events, 0) << run.Err;
    EXPECT_EQ(n.Unsolicited, 0) << run.Err;
    // Each poll was answered or timed out, but for the last one, which may still wait.
    EXPECT_GE(n.Polls, n.Answers + n.Timeouts) << run.Err;
    EXPECT_LE(n.Polls, n.Answers + n.Timeouts + 1) << run.Err;
  }
}

TEST(EndToEnd, TheTraceShowsEveryFrameBothWaysAndOnlyWhenAskedFor) {
  REQUIRE_MODULE();
  TSimulator sim;
  const std::string config = RequestFile("traced.xml", {Once("1E01", {{"Addr2", "1"}, {"Start", "0"}, {"End", "1"}})});
  const TRun traced = Plughost({"--tcp", sim.Endpoint(), "--config", config, "--count", "1", "--trace"});
  ASSERT_EQ(traced.Exit, 0) << traced.Err;
  // The READ of analog inputs 0 to 1, then the answer to it.
  const std::regex sent(R"(trace: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z port 1 sent 05 64 [0-9A-F ]* 01 1E 01 00 00 01 [0-9A-F ]*\n)");
  // 81 is DNP3's response function code.
  const std::regex received(R"(trace: \S+Z port 1 received 05 64 [0-9A-F ]* 81 [0-9A-F ]*\n)");
  std::smatch first, second;
  ASSERT_TRUE(std::regex_search(traced.Err, first, sent)) << traced.Err;
  ASSERT_TRUE(std::regex_search(traced.Err, second, received)) << traced.Err;
  // The sent frame must appear before the received one.
  EXPECT_LT(first.position(), second.position());
  // The same simulator serves a second run without --trace, which must print no trace lines.
  const TRun plain = Plughost({"--tcp", sim.Endpoint(), "--config", config, "--count", "1"});
  ASSERT_EQ(plain.Exit, 0) << plain.Err;
  EXPECT_EQ(plain.Err.find("trace:"), std::string::npos) << plain.Err;
}

TEST(EndToEnd, FaultsLoseNoGoodFrameAndAreLogged) {
  REQUIRE_MODULE();
  struct Case {
    std::string fault;
    std::vector<std::string> more;  // simulator arguments
    std::string logged;             // on stderr, empty: nothing needed
  };
  // A 100-point database makes answers long enough for "merge" and garbage to fall within frames
  // of several blocks.
  const std::string many = WriteText("faults.txt", "ai 0-99 7\n");
  const Case cases[] = {
      {"bad-header-crc@2", {}, ""},
      {"bad-block-crc@2", {}, "Invalid CRC"},
      {"split:40@*", {}, ""},
      {"merge@*", {"--points", many}, ""},
      {"garbage:9@*", {}, ""},
      {"garbage:9@*", {"--points", many}, ""},
      {"silence@2", {}, ""},
      {"delay:300@2", {}, ""},
      {"iin2:0x02@2", {}, "Object unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::vector<std::string> args = {"--fault", c.fault};
    args.insert(args.end(), c.more.begin(), c.more.end());
    TSimulator sim(args);
    // A Timeout of 500 ms lets faults such as silence cost only a short wait.
    const std::string config = RequestFile("fault.xml", {Polled("1E01", "20", {{"Timeout", "500"}})});
    const TRun run = Plughost({"--tcp", sim.Endpoint(), "--config", config, "--count", "3", "--duration", "30"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const auto packets = ParsePackets(run.Out);
    // All three packets must come despite the fault, each with AI0.
    ASSERT_EQ(packets.size(), 3u) << run.Err;
    for (const TPacketOut& p : packets) EXPECT_NE(p["AI0"], "<none>");
    // A case with empty logged text checks only that no good frame was lost.
    if (!c.logged.empty()) {
      EXPECT_NE(run.Err.find(c.logged), std::string::npos) << run.Err;
    }
  }
}

TEST(EndToEnd, SerialPortOverAPseudoTerminal) {
  REQUIRE_MODULE();
  // With --pty, the simulator serves a pseudo-terminal and announces its device on its first line.
  TBackground sim({SIMULATOR_PATH, "--pty"});
  const std::string prefix = "serial on ";
  ASSERT_EQ(sim.FirstLine().rfind(prefix, 0), 0u) << sim.FirstLine();
  const std::string device = sim.FirstLine().substr(prefix.size());
  const std::string config = RequestFile("serial.xml", {Once("1E01", {{"Addr2", "1"}, {"Start", "1"}, {"End", "2"}})});
  // The serial argument is device, baud rate and frame format. With AIi = 100 i - 300, AI1 is -200
  // and AI2 is -100.
  const TRun run = Plughost({"--serial", device + ":19200:8N1", "--config", config, "--count", "1", "--duration", "20"});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  const auto packets = ParsePackets(run.Out);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0]["AI1"], "-200");
  EXPECT_EQ(packets[0]["AI2"], "-100");
}

TEST(EndToEnd, ASourcesFileGivesEachSourceItsNameRequestsAndOwnAddress) {
  REQUIRE_MODULE();
  // Three outstations on one port, which all four data sources connect to.
  TSimulator sim({"--outstations", "3"});
  const std::string analogs = RequestFile("src-analog.xml", {Once("1E01", {{"Addr2", "1"}, {"Start", "1"}, {"End", "1"}})});
  const std::string counters = RequestFile("src-counter.xml", {Once("1402")});
  // north uses the run's --config and --own-address 3. south has its own request file and own
  // address 7. east keeps the run's request file but has own address 7.
  const std::string sources = WriteText("sources.txt", "# the plant\n"
                                                       "north tcp=" + sim.Endpoint() + "\n"
                                                       "south tcp=" + sim.Endpoint() + " config=src-counter.xml own-address=7\n"
                                                       "east tcp=" + sim.Endpoint() + " own-address=7\n");
  // One port flag first: it is data source 1, the file's lines follow.
  TSimulator flagSim;
  // The port flag makes data source 1, named "port1". The file's lines become data sources 2 to 4
  // in order.
  const TRun run = Plughost({"--tcp", flagSim.Endpoint(), "--sources", sources, "--config", analogs, "--own-address", "3",
                             "--threads", "2", "--count", "4", "--duration", "20"});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  std::map<std::string, TPacketOut> byName;
  // Each name keeps its last packet. Four names mean every source printed.
  for (const TPacketOut& p : ParsePackets(run.Out)) byName[p["DATA_SOURCE_NAME"]] = p;
  ASSERT_EQ(byName.size(), 4u) << run.Out << run.Err;
  struct Expect {
    const char* name;
    const char* id;
    const char* ownAddress;
    const char* point;
    const char* value;
  };
  // south polls counters with 1402, so CNT7 = 1000 + 7 = 1007. The others read AI1, which is -200.
  const Expect expected[] = {{"port1", "1", "3", "AI1", "-200"},
                             {"north", "2", "3", "AI1", "-200"},
                             {"south", "3", "7", "CNT7", "1007"},
                             {"east", "4", "7", "AI1", "-200"}};
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.name);
    const TPacketOut& p = byName[e.name];
    EXPECT_EQ(p["DATA_SOURCE_ID"], e.id);
    EXPECT_EQ(p["SOURCE_ADDRESS"], e.ownAddress);
    EXPECT_EQ(p[e.point], e.value);
  }
}

TEST(EndToEnd, OutputFormatsCarryTheSameValues) {
  REQUIRE_MODULE();
  const std::string config = RequestFile("formats.xml", {Once("1E01", {{"Addr2", "1"}, {"Start", "3"}, {"End", "3"}})});
  TSimulator csvSim;
  const TRun csv = Plughost({"--tcp", csvSim.Endpoint(), "--config", config, "--count", "1", "--format", "csv"});
  ASSERT_EQ(csv.Exit, 0) << csv.Err;
  // The CSV starts with its header row, then rows for packet 1 of data source 1.
  EXPECT_EQ(csv.Out.rfind("packet,data_source,received,name,type,value\n1,1,", 0), 0u) << csv.Out;
  EXPECT_NE(csv.Out.find(",AI3,"), std::string::npos) << csv.Out;
  TSimulator tableSim;
  const TRun table = Plughost({"--tcp", tableSim.Endpoint(), "--config", config, "--count", "1", "--format", "table"});
  ASSERT_EQ(table.Exit, 0) << table.Err;
  EXPECT_EQ(table.Out.rfind("packet 1  data source 1 (port1)", 0), 0u) << table.Out;
  EXPECT_NE(table.Out.find("outstation 10  master 1  memory 1E01  IIN1 "), std::string::npos) << table.Out;
  // One line for the point: name, value, the flags that are set.
  EXPECT_NE(table.Out.find("\n  AI3  " + FirstValue(csv.Out, "AI3") + "  ONLINE\n"), std::string::npos)
      << table.Out << csv.Out;
  // Flag values have no lines of their own in the table.
  EXPECT_EQ(table.Out.find("AI3_"), std::string::npos) << table.Out;
}

// The time zone of the plug-in's stamp is that of the process; the
// offset its stamp carries is the one the zone had then.
class TZoneOfChild {
 public:
  // Changes TZ for this process, so the plughost it starts inherits the zone. Any earlier value is
  // saved.
  explicit TZoneOfChild(const char* zone) {
    if (const char* was = std::getenv("TZ")) saved_ = was;
    setenv("TZ", zone, 1);
  }
  ~TZoneOfChild() {
    // Puts the earlier TZ back, or removes TZ when there was none.
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
  }

 private:
  std::optional<std::string> saved_;
};

// Milliseconds since 1970 of "2026-12-15T12:55:55.084+05:30" or of
// "2026-12-15T07:25:55.084Z"; nullopt for another text.
std::optional<int64_t> IsoMilliseconds(const std::string& text) {
  std::tm tm{};
  int ms = 0, offsetHours = 0, offsetMinutes = 0;
  char sign = 'Z';
  // A "Z" stamp matches 8 fields and a stamp with an offset matches 10. The offset fields stay 0
  // when they are absent.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%2d:%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &ms, &sign, &offsetHours, &offsetMinutes) < 8)
    return std::nullopt;
  if (sign != 'Z' && sign != '+' && sign != '-') return std::nullopt;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // For "+05:30", the offset is (5 * 60 + 30) * 60000 = 19800000. Subtracting it turns local
  // 12:55:55.084 into 07:25:55.084 UTC. For "-", %c has taken the sign, so the hours read as a
  // positive number and the -1 restores the sign.
  const int64_t offset = (sign == '-' ? -1 : 1) * (offsetHours * 60 + offsetMinutes) * 60000;
  return static_cast<int64_t>(timegm(&tm)) * 1000 + ms - (sign == 'Z' ? 0 : offset);
}

// A Names entry with a letter beyond ASCII reaches the plug-in, which keeps
// it in its 8-bit code page: JSON Lines and CSV carry it as UTF-8. The
// plug-in's stamp is local time with its offset, the same moment as the
// time plughost received the packet (in UTC).
TEST(EndToEnd, NamesComeOutInUtf8AndTimesWithTheirZone) {
  REQUIRE_MODULE();
  // In the POSIX form, "<+0530>" is the zone's name and "-5:30" puts it 5 hours 30 minutes east of
  // UTC.
  const TZoneOfChild zone("<+0530>-5:30");
  const std::string config = RequestFile(
      "names.xml", {Once("1E01", {{"Addr2", "1"}, {"Start", "3"}, {"End", "3"}, {"Names", "TEMP\xC3\x89RATURE"}})});
  TSimulator jsonSim;
  const TRun json = Plughost({"--tcp", jsonSim.Endpoint(), "--config", config, "--count", "1"});
  ASSERT_EQ(json.Exit, 0) << json.Err;
  // The output counts as UTF-8 when converting it to wide characters and back returns the same
  // bytes.
  EXPECT_EQ(zym::WideToUtf8(zym::Utf8ToWide(json.Out)), json.Out) << "not UTF-8: " << json.Out;
  const auto packets = ParsePackets(json.Out);
  ASSERT_EQ(packets.size(), 1u) << json.Out;
  EXPECT_NE(packets[0]["TEMP\xC3\x89RATURE"], "<none>") << json.Out;
  const std::string stamp = packets[0]["DATE_TIME_STAMP"];
  // The stamp's last six characters must be the zone's offset.
  EXPECT_EQ(stamp.substr(stamp.size() - 6), "+05:30") << stamp;
  const auto stampMs = IsoMilliseconds(stamp), receivedMs = IsoMilliseconds(packets[0].Received);
  ASSERT_TRUE(stampMs && receivedMs) << stamp << " " << packets[0].Received;
  // The plug-in's local stamp and plughost's UTC receive time must name moments within 2 s of each
  // other.
  EXPECT_LT(std::llabs(*stampMs - *receivedMs), 2000) << stamp << " " << packets[0].Received;

  TSimulator csvSim;
  const TRun csv = Plughost({"--tcp", csvSim.Endpoint(), "--config", config, "--count", "1", "--format", "csv"});
  ASSERT_EQ(csv.Exit, 0) << csv.Err;
  EXPECT_EQ(zym::WideToUtf8(zym::Utf8ToWide(csv.Out)), csv.Out) << "not UTF-8: " << csv.Out;
  // The CSV must carry the same UTF-8 name as a field of its own.
  EXPECT_NE(csv.Out.find(",TEMP\xC3\x89RATURE,"), std::string::npos) << csv.Out;
}

// plughost --version: its own version and the plug-in's, both read from the
// files' version records; a plug-in that is not there is an error.
TEST(PlughostVersion, PrintsItsOwnVersionAndThePluginsVersion) {
  const TRun run = Plughost({"--version", "--plugin", DNP3_PLUGIN_PATH});
  EXPECT_EQ(run.Exit, 0) << run.Err;
  // stdout must be exactly the two version lines: first plughost's, then the plug-in's with its
  // path.
  EXPECT_EQ(run.Out, std::string("plughost ") + PROJECT_VERSION_TEXT + "\nplug-in " + PROJECT_VERSION_TEXT + " " +
                         DNP3_PLUGIN_PATH + "\n");
  const TRun missing = Plughost({"--version", "--plugin", "/nonexistent/dnp3.so"});
  EXPECT_EQ(missing.Exit, 1);
  // When the plug-in does not load, plughost still prints its own version line first and reports
  // the path on stderr.
  EXPECT_EQ(missing.Out, std::string("plughost ") + PROJECT_VERSION_TEXT + "\n");
  EXPECT_NE(missing.Err.find("/nonexistent/dnp3.so"), std::string::npos) << missing.Err;
}

}  // namespace
}  // namespace e2e

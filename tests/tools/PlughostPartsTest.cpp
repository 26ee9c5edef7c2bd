// plughost's pure parts: the command line, the settings file it writes for
// the plug-in, the printed forms of a packet, hex dumps and log lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include "outlets/LivePoints.h"
#include "output/OutputQueue.h"
#include "output/Packet.h"
#include "output/PacketMessages.h"
#include "output/TextScan.h"
#include "plugin/PluginInstance.h"
#include "plugin/RequestFile.h"
#include "plugin/SettingsFile.h"
#include "ports/LineWatch.h"
#include "ports/Stats.h"
#include "ports/Stats.h"
#include "ports/StreamPort.h"
#include "replay/Replay.h"
#include "setup/Options.h"
#include "setup/SourcesFile.h"

namespace plughost {
namespace {

// Every flag is given at once, and all three port kinds appear in one call. `--replay=a.pcap` is
// written in the FLAG=VALUE form, so that form must read the same as a value in the next argument.
TEST(PlughostOptions, ReadsEveryFlag) {
  std::string error;
  const auto o = ParseOptions({"--plugin", "x.so", "--tcp", "10.0.0.1:20000", "--serial", "/dev/ttyS1:19200:7E2",
                               "--replay=a.pcap", "--config", "r.xml", "--own-address", "3", "--min-interval", "250",
                               "--duration", "2.5", "--count", "7", "--format", "csv", "--log-level", "warning", "--fast",
                               "--raw"},
                              error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->Plugin, "x.so");
  // The three port flags of different kinds land in `Ports` in the order they were given: tcp
  // first, then serial, then replay.
  ASSERT_EQ(o->Ports.size(), 3u);
  EXPECT_EQ(o->Ports[0].Host, "10.0.0.1");
  EXPECT_EQ(o->Ports[0].Port, 20000);
  // The serial spec DEVICE:BAUD:FRAME splits "19200:7E2" into baud 19200, 7 data bits, parity 'E'
  // and 2 stop bits.
  EXPECT_EQ(o->Ports[1].Device, "/dev/ttyS1");
  EXPECT_EQ(o->Ports[1].Baud, 19200u);
  EXPECT_EQ(o->Ports[1].DataBits, 7);
  EXPECT_EQ(o->Ports[1].Parity, 'E');
  EXPECT_EQ(o->Ports[1].StopBits, 2);
  EXPECT_EQ(o->Ports[2].Kind, TPortKind::Replay);
  EXPECT_EQ(o->Config, "r.xml");
  EXPECT_EQ(o->OwnAddress, 3u);
  EXPECT_EQ(o->MinInterval, 250u);
  // `Duration` is optional, so it is dereferenced here only after `ParseOptions` has succeeded.
  EXPECT_DOUBLE_EQ(*o->Duration, 2.5);
  EXPECT_EQ(o->Count, 7u);
  EXPECT_EQ(o->Format, TFormat::Csv);
  EXPECT_EQ(o->LogLevel, TLogLevel::Warning);
  EXPECT_TRUE(o->Fast);
  EXPECT_TRUE(o->Raw);
}

// Each malformed command line must fail, and its error text must contain `mentions`. That text is
// the offending flag and value, the valid range, or the rule that was broken. `--raw` and `--fast`
// are switches, so the FLAG=VALUE form is refused for them. The last two cases show that both a
// port and `--config` are required.
TEST(PlughostOptions, RefusesMalformedFlagsNamingThem) {
  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  };
  const Case cases[] = {
      {{"--tcp", "host", "--config", "r.xml"}, "--tcp host"},
      {{"--tcp", "host:0", "--config", "r.xml"}, "1 to 65535"},
      {{"--tcp", "host:70000", "--config", "r.xml"}, "1 to 65535"},
      {{"--serial", "/dev/x:12345", "--config", "r.xml"}, "baud"},
      {{"--serial", "/dev/x:9600:9N1", "--config", "r.xml"}, "9N1"},
      {{"--tcp", "h:1", "--config", "r.xml", "--own-address", "65536"}, "--own-address"},
      {{"--tcp", "h:1", "--config", "r.xml", "--min-interval", "-1"}, "--min-interval"},
      {{"--tcp", "h:1", "--config", "r.xml", "--duration", "0"}, "--duration"},
      {{"--tcp", "h:1", "--config", "r.xml", "--count", "x"}, "--count"},
      {{"--tcp", "h:1", "--config", "r.xml", "--format", "xml"}, "--format"},
      {{"--tcp", "h:1", "--config", "r.xml", "--log-level", "debug"}, "--log-level"},
      {{"--tcp", "h:1", "--config"}, "--config needs a value"},
      {{"--tcp", "h:1", "--bogus"}, "--bogus"},
      {{"--tcp", "h:1", "--config", "r.xml", "--raw=0"}, "--raw takes no value"},
      {{"--tcp", "h:1", "--config", "r.xml", "--fast=no"}, "--fast takes no value"},
      {{"--config", "r.xml"}, "no port"},
      {{"--tcp", "h:1"}, "--config"},
  };
  // A fresh `error` string for each case keeps one case's message from satisfying the next case's
  // search.
  for (const Case& c : cases) {
    std::string error;
    // On failure, the streamed text names the case by its expected message.
    EXPECT_FALSE(ParseOptions(c.args, error)) << c.mentions;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
}

// With `--sources`, no port flag and no `--config` are needed, because the sources file names
// them. `Ports` therefore stays empty.
TEST(PlughostOptions, ReadsTheLoopThreadsAndTheSourcesFile) {
  std::string error;
  const auto o = ParseOptions({"--sources", "s.txt", "--threads", "3"}, error);
  ASSERT_TRUE(o) << error << ": a sources file stands for the ports and may name the request files";
  EXPECT_EQ(o->Sources, "s.txt");
  EXPECT_EQ(o->Threads, 3u);
  EXPECT_TRUE(o->Ports.empty());
  // Zero, 257 and a non-number are each refused, and the message names `--threads`.
  for (const char* threads : {"0", "257", "two"}) {
    EXPECT_FALSE(ParseOptions({"--sources", "s.txt", "--threads", threads}, error));
    EXPECT_NE(error.find("--threads"), std::string::npos) << error;
  }
}

// Settings missing from a line fall back to the command-line defaults, here config and own
// address. Each line reads NAME then KEY=VALUE settings.
TEST(PlughostSources, ReadsEachLineWithTheCommandLineAsDefaults) {
  TOptions defaults;
  defaults.Config = "/etc/all.xml";
  defaults.OwnAddress = 4;
  std::vector<TSource> sources;
  std::string error;
  // The text exercises a comment line, a blank line, leading blanks, a tab separator, a bracketed
  // IPv6 host, a trailing `#` comment and all three port kinds.
  const std::string text =
      "# name  port  settings\n"
      "meter-1 tcp=10.0.0.1:20000\n"
      "\n"
      "  meter-2\ttcp=[::1]:20001  config=own.xml own-address=9   # a comment\n"
      "rtu serial=/dev/ttyS0:19200:8E1 config=/abs/r.xml\n"
      "old replay=capture.pcap own-address=0\n";
  // The second argument is the sources file's own path. A relative `config=` is resolved against
  // its directory.
  ASSERT_TRUE(ParseSources(text, "/srv/plant/sources.txt", defaults, sources, error)) << error;
  ASSERT_EQ(sources.size(), 4u);
  EXPECT_EQ(sources[0].Name, "meter-1");
  EXPECT_EQ(sources[0].Port.Host, "10.0.0.1");
  EXPECT_EQ(sources[0].Port.Port, 20000);
  // meter-1 sets neither config nor own-address, so both come from `defaults`.
  EXPECT_EQ(sources[0].Config, "/etc/all.xml");
  EXPECT_EQ(sources[0].OwnAddress, 4u);
  // The brackets around an IPv6 host are stripped from `Host`.
  EXPECT_EQ(sources[1].Port.Host, "::1");
  // The relative "own.xml" is joined to the sources file's directory "/srv/plant".
  EXPECT_EQ(sources[1].Config, "/srv/plant/own.xml");
  EXPECT_EQ(sources[1].OwnAddress, 9u);
  EXPECT_EQ(sources[2].Port.Kind, TPortKind::Serial);
  EXPECT_EQ(sources[2].Port.Baud, 19200u);
  EXPECT_EQ(sources[2].Port.Parity, 'E');
  // An absolute config path is kept as written.
  EXPECT_EQ(sources[2].Config, "/abs/r.xml");
  EXPECT_EQ(sources[3].Port.Kind, TPortKind::Replay);
  // For a replay source, the capture file name is kept in `Device`.
  EXPECT_EQ(sources[3].Port.Device, "capture.pcap");
  // An explicit `own-address=0` overrides the default of 4, so zero counts as a value and is not
  // treated as unset.
  EXPECT_EQ(sources[3].OwnAddress, 0u);
}

// The error must start with "FILE:LINE: " and then name the problem.
TEST(PlughostSources, RefusesAWrongLineNamingFileAndLine) {
  TOptions defaults;
  defaults.Config = "r.xml";
  struct Case {
    std::string line;
    const char* mentions;
  };
  // These cases cover a missing port, a second port on one line, empty `replay=` and `config=`
  // values, an unknown key, a bare word and a name containing ';'.
  const Case cases[] = {
      {"meter", "no port"},
      {"meter tcp=host", "--tcp host"},
      {"meter tcp=h:1 tcp=h:2", "a second port"},
      {"meter serial=/dev/x:12345", "baud"},
      {"meter replay=", "replay= needs a file"},
      {"meter tcp=h:1 own-address=65536", "own-address 65536"},
      {"meter tcp=h:1 config=", "config= needs a file"},
      {"meter tcp=h:1 speed=3", "unknown setting 'speed'"},
      {"meter tcp=h:1 fast", "'fast' is not KEY=VALUE"},
      {"a;b tcp=h:1", "the name 'a;b'"},
  };
  for (const Case& c : cases) {
    std::vector<TSource> sources;
    std::string error;
    EXPECT_FALSE(ParseSources("ok tcp=h:1\n" + c.line + "\n", "s.txt", defaults, sources, error)) << c.line;
    // `rfind(prefix, 0) == 0` is the starts-with test.
    EXPECT_EQ(error.rfind("s.txt:2: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
  std::vector<TSource> sources;
  std::string error;
  // With empty defaults and no `config=` on the line, the source has no request file, and that is
  // refused.
  EXPECT_FALSE(ParseSources("meter tcp=h:1\n", "s.txt", TOptions{}, sources, error));
  EXPECT_NE(error.find("no request file"), std::string::npos) << error;
}

// Several threads print into the queue while nobody reads its pipe: they are
// held back once the pipe and the queue are full, go on when the reader comes,
// and every line arrives once, each thread's in its order; through the one
// shared text and through each thread's own lane.
TEST(PlughostOutput, HoldsWritersBackUntilTheReaderComesAndLosesNothing) {
  // The same check runs twice: once with every writer using the shared `Append`, and once with
  // each thread using `AppendFromThisThread`.
  for (const bool lanes : {false, true}) {
    SCOPED_TRACE(lanes ? "lanes" : "shared");
    int fds[2];
    // A plain pipe stands in for the output. Nothing reads it until a writer has been held back,
    // so its buffer fills.
    ASSERT_EQ(pipe(fds), 0);
    // 4 threads times 20000 lines is 80000 lines, far more than the pipe and the queue hold
    // together.
    constexpr int kThreads = 4, kLines = 20000;
    // `heldBack` is set by any writer that `RoomOrWait` turned away, and the main thread polls it.
    // `done` counts the writers that finished.
    std::atomic<bool> heldBack{false};
    std::atomic<int> done{0};
    std::string received;
    std::thread reader;
    {
      // The queue writes to the pipe's write end. It is scoped to the inner block so that its
      // destructor runs before that end is closed.
      TOutputQueue queue(fds[1], 4096);
      std::vector<std::thread> writers;
      for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
          // Each writer has its own mutex, condition variable and `resumed` flag, so a wake-up
          // reaches exactly the writer that registered it.
          std::mutex lock;
          std::condition_variable cv;
          bool resumed = false;
          for (int i = 0; i < kLines; ++i) {
            // `RoomOrWait` returns true when there is room. Otherwise it keeps the callback and
            // returns false, and the callback is expected to run once room appears. The callback
            // sets `resumed` under the lock, so a wake-up that comes before the wait is not lost.
            while (!queue.RoomOrWait([&] {
              std::lock_guard<std::mutex> guard(lock);
              resumed = true;
              cv.notify_one();
            })) {
              // A writer that was held back tells the main thread it may now start the reader.
              heldBack = true;
              std::unique_lock<std::mutex> guard(lock);
              // The predicate form of the wait also guards against spurious wake-ups. `resumed` is
              // reset so that the next refusal needs a new callback.
              cv.wait(guard, [&] { return resumed; });
              resumed = false;
            }
            // Each line is "THREAD INDEX\n", for example "2 17\n". The check below parses it back
            // in that form.
            const std::string line = std::to_string(t) + " " + std::to_string(i) + "\n";
            if (lanes)
              queue.AppendFromThisThread(line);
            else
              queue.Append(line);
          }
          ++done;
        });
      // The reader starts once a writer has been held back (far more is
      // printed than the pipe and the queue hold).
      while (!heldBack && done < kThreads) std::this_thread::yield();
      // The loop above also stops once every writer is done. In that case nobody was held back and
      // this expectation fails.
      EXPECT_TRUE(heldBack) << "nobody was held back while the output was not read";
      // The reader drains the pipe until `read` returns 0. That only happens after the write end
      // is closed below.
      reader = std::thread([&] {
        char buffer[4096];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
      });
      // Writers are joined inside the block, so no thread still uses `queue` when it is destroyed.
      for (std::thread& w : writers) w.join();
    }  // the queue writes the rest and ends
    // Closing the write end after the queue is gone gives the reader end-of-file, so
    // `reader.join()` returns.
    close(fds[1]);
    reader.join();
    close(fds[0]);
    // `next[t]` is the index expected next from thread t. A missing, repeated or reordered line
    // breaks the equality. `total` then proves that none was lost.
    std::vector<int> next(kThreads, 0);
    std::istringstream lines(received);
    int t = 0, i = 0, total = 0;
    while (lines >> t >> i) {
      ASSERT_TRUE(t >= 0 && t < kThreads);
      ASSERT_EQ(i, next[t]) << "thread " << t;
      ++next[t];
      ++total;
    }
    EXPECT_EQ(total, kThreads * kLines);
  }
}

// Worked examples: leading and trailing blanks become '+', and '%' doubles to "%%". A literal '+'
// becomes "%2B", CR and LF become "%0D%0A", and each non-ASCII octet is percent-encoded. Inside "a
// b", the two blanks become "+ ".
TEST(PlughostSettings, WritesTheRequestListInTheStoresEscapedForm) {
  EXPECT_EQ(EncodeStoredText("  a  b%+"), "++a+ b%%%2B");
  EXPECT_EQ(EncodeStoredText("<A>\r\n</A> "), "<A>%0D%0A</A>+");
  EXPECT_EQ(EncodeStoredText("\xC3\xA9"), "%C3%A9");
  // The settings text is a `[Common]` section holding the encoded parser config, then the min
  // interval and the local address.
  EXPECT_EQ(SettingsIniText({"<MODBUSRTUQUERY/>", 200, 3}),
            "[Common]\nParser config=<MODBUSRTUQUERY/>\nMin interval=200\nLocal address=3\n");
  // Absent optional fields produce no line at all, not an empty value.
  EXPECT_EQ(SettingsIniText({"<M/>", std::nullopt, std::nullopt}), "[Common]\nParser config=<M/>\n");
}

TEST(PlughostSettings, ChecksTheRequestXmlBeforeLoading) {
  std::string error;
  EXPECT_TRUE(CheckRequestXml("<x><modbusrtuquery/></x>", "r.xml", error));
  EXPECT_FALSE(CheckRequestXml("<a>\n<b>\n</a>", "r.xml", error));
  EXPECT_EQ(error.rfind("r.xml:3: not well-formed XML", 0), 0u) << error;
  // Well-formed XML is still refused when the document element is not `MODBUSRTUQUERY`, and the
  // message names that element.
  EXPECT_FALSE(CheckRequestXml("<Requests/>", "r.xml", error));
  EXPECT_NE(error.find("MODBUSRTUQUERY"), std::string::npos);
  // What the plug-in refuses beside the document element is refused here
  // too, with its line; declarations, comments and blanks are not.
  struct Case {
    std::string xml;
    const char* error;  // empty: accepted
  } cases[] = {
      {"<?xml version=\"1.0\"?>\n<!-- requests -->\n<MODBUSRTUQUERY/>\n\n", ""},
      {"<MODBUSRTUQUERY/>\n\x01\x02", "r.xml:2: not well-formed XML (text or a second element"},
      {"<MODBUSRTUQUERY/>\n<Request/>\n", "r.xml:2: not well-formed XML (text or a second element"},
      {"text\n<MODBUSRTUQUERY/>", "r.xml:1: not well-formed XML (text or a second element"},
      {"<MODBUSRTUQUERY>\n</MODBUSRTUQUERY>\n]]>", "r.xml:3: not well-formed XML (text or a second element"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    error.clear();
    // An empty expected error means the document must be accepted.
    EXPECT_EQ(CheckRequestXml(c.xml, "r.xml", error), *c.error == '\0') << error;
    // For accepted cases, the empty prefix matches any string at position 0, so only the rejected
    // cases check the message here.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

// Builds a variant of kind `vt` whose value is written by `set`. `v{}` zeroes the rest of the
// union first.
zymVARIANT Variant(uint16_t vt, void (*set)(zymVARIANT&)) {
  zymVARIANT v{};
  v.vt = vt;
  set(v);
  return v;
}

// Appends a copy of `value` under `name` through `THostList::Append` and returns the new item, so
// a caller can adjust it further.
TItem* Add(THostList& list, const char* name, const zymVARIANT& value) { return list.Append(name, &value); }

// A packet of every value of list, as the Result list of a delivery holds it.
TPacket PacketOf(const THostList& list) {
  // Data source 2 and a fixed received time of 1700000000123 ms since the epoch. That time is why
  // every expected line carries the same "received" text. The last two arguments span the list
  // from index 0 to its count.
  return TPacket{2, std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123)), &list, 0,
                 list.Count()};
}

// One value of each variant kind, checked in JSON lines, CSV and table form.
TEST(PlughostPacket, PrintsEveryTypeInEveryFormat) {
  THostList list;
  Add(list, "IIN1", Variant(ZYM_VT_UI1, [](zymVARIANT& v) { v.u.bVal = 0x90; }));
  Add(list, "TARGET_ADDRESS", Variant(ZYM_VT_UI2, [](zymVARIANT& v) { v.u.uiVal = 10; }));
  Add(list, "DI0", Variant(ZYM_VT_UI4, [](zymVARIANT& v) { v.u.ulVal = 1; }));
  Add(list, "AI0", Variant(ZYM_VT_I4, [](zymVARIANT& v) { v.u.lVal = -300; }));
  Add(list, "SOURCE_ADDRESS", Variant(ZYM_VT_I8, [](zymVARIANT& v) { v.u.llVal = 1; }));
  Add(list, "AI1", Variant(ZYM_VT_R8, [](zymVARIANT& v) { v.u.dblVal = 1.5; }));
  // `boolVal` -1 is the variant's true and prints as `true`.
  Add(list, "AI1_ONLINE", Variant(ZYM_VT_BOOL, [](zymVARIANT& v) { v.u.boolVal = -1; }));
  // 25569.5 days in the variant date scale is noon of the Unix epoch. The `_TIME` value prints in
  // UTC with a Z.
  Add(list, "AI1_TIME", Variant(ZYM_VT_DATE, [](zymVARIANT& v) { v.u.date = 25569.5; }));
  // The MEMORY text holds a comma and quotes, so JSON must escape the quotes and CSV must quote
  // the field.
  Add(list, "MEMORY", TValue::Text("1E01, \"x\"").Raw());
  const TPacket p = PacketOf(list);
  EXPECT_EQ(FormatPacket({TFormat::Jsonl}, p, 1),
            "{\"data_source\": 2, \"received\": \"2023-11-14T22:13:20.123Z\", \"values\": ["
            "{\"name\": \"IIN1\", \"type\": \"u8\", \"value\": 144}, "
            "{\"name\": \"TARGET_ADDRESS\", \"type\": \"u16\", \"value\": 10}, "
            "{\"name\": \"DI0\", \"type\": \"u32\", \"value\": 1}, "
            "{\"name\": \"AI0\", \"type\": \"i32\", \"value\": -300}, "
            "{\"name\": \"SOURCE_ADDRESS\", \"type\": \"i64\", \"value\": 1}, "
            "{\"name\": \"AI1\", \"type\": \"f64\", \"value\": 1.5}, "
            "{\"name\": \"AI1_ONLINE\", \"type\": \"bool\", \"value\": true}, "
            "{\"name\": \"AI1_TIME\", \"type\": \"datetime\", \"value\": \"1970-01-01T12:00:00.000Z\"}, "
            "{\"name\": \"MEMORY\", \"type\": \"string\", \"value\": \"1E01, \\\"x\\\"\"}]}\n");
  const std::string csv = FormatPacket({TFormat::Csv}, p, 1);
  // A CSV row is packet number, data source, received, name, type and value.
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "1,2,2023-11-14T22:13:20.123Z,IIN1,u8,144");
  // CSV doubles each inner quote and wraps the field in quotes because of the comma.
  EXPECT_NE(csv.find("MEMORY,string,\"1E01, \"\"x\"\"\"\n"), std::string::npos);
  const std::string table = FormatPacket({TFormat::Table}, p, 4);
  // The table header takes the outstation from TARGET_ADDRESS. It decodes IIN1 0x90 as bits 0x10
  // and 0x80, listed lowest bit first.
  EXPECT_EQ(table.substr(0, table.find('\n')),
            "packet 4  data source 2  received 2023-11-14T22:13:20.123Z  outstation 10  IIN1 90  [NEED_TIME, DEVICE_RESTART]");
  EXPECT_NE(table.find("\n  AI0             -300\n"), std::string::npos) << table;
  // AI1's `_ONLINE` and `_TIME` values print on AI1's own line, not as rows of their own.
  EXPECT_NE(table.find("\n  AI1             1.5        ONLINE  1970-01-01T12:00:00.000Z\n"), std::string::npos) << table;
}

// Only IIN1 and IIN2 are decoded. Set bits are named from the lowest upward, for example 0x0E
// gives bits 1, 2 and 3. IIN3 and any other name give no text.
TEST(PlughostPacket, InternalIndicationBitsByName) {
  const struct {
    const char* Name;
    uint8_t Value;
    const char* Text;
  } cases[] = {
      {"IIN1", 0x00, ""},
      {"IIN1", 0x01, "  [BROADCAST]"},
      {"IIN1", 0x0E, "  [CLASS_1_EVENTS, CLASS_2_EVENTS, CLASS_3_EVENTS]"},
      {"IIN2", 0x0A, "  [OBJECT_UNKNOWN, EVENT_BUFFER_OVERFLOW]"},
      {"IIN2", 0xE0, "  [CONFIG_CORRUPT, RESERVED_2, RESERVED_1]"},
      {"IIN3", 0x01, ""},
      {"DI0", 0x01, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    zymVARIANT octet{};
    octet.vt = ZYM_VT_UI1;
    octet.u.bVal = c.Value;
    // `AppendIinBits` appends to `out`, so an empty `out` shows exactly what was added.
    AppendIinBits(out, c.Name, octet);
    EXPECT_EQ(out, c.Text) << c.Name << " " << int(c.Value);
  }
  std::string out;
  // The same name with a `ZYM_VT_UI4` value gives no text, because only a one-octet value is
  // decoded.
  AppendIinBits(out, "IIN1", Variant(ZYM_VT_UI4, [](zymVARIANT& v) { v.u.ulVal = 1; }));
  EXPECT_EQ(out, "") << "a value of another type is no indication octet";
}

// The frame text is given as UTF-8 here. The euro sign and "ÿ" must come back as octets 0x80 and
// 0xFF, so the frame is read through the plug-in's code page.
TEST(PlughostPacket, RawFramesAreEscapedForMachinesAndHexForPeople) {
  THostList list;
  // The plug-in's text is Windows-1252: octet 0x80 arrives as the euro sign.
  Add(list, "DATA_PACKET", TValue::Text("\x05\x64\x0A\xE2\x82\xAC\xC3\xBF").Raw());
  const TPacket p = PacketOf(list);
  EXPECT_NE(FormatPacket({TFormat::Jsonl, true}, p, 1).find("\"\\u0005d\\u000a\xE2\x82\xAC\xC3\xBF\""),
            std::string::npos);
  // Table and CSV show the same five octets as spaced hex.
  EXPECT_NE(FormatPacket({TFormat::Table, true}, p, 1).find("05 64 0A 80 FF"), std::string::npos);
  EXPECT_NE(FormatPacket({TFormat::Csv, true}, p, 1).find(",05 64 0A 80 FF\n"), std::string::npos);
}

// Frame values are left out unless raw printing is asked for. The name is matched regardless of
// case, as "Full_Data_Packet" shows.
TEST(PlughostPacket, RawFramesArePrintedOnlyWhenAskedFor) {
  THostList list;
  Add(list, "Full_Data_Packet", TValue::Text("\x05\x64").Raw());
  Add(list, "DI0", Variant(ZYM_VT_UI4, [](zymVARIANT& v) { v.u.ulVal = 1; }));
  Add(list, "DATA_PACKET", TValue::Text("\x05\x64").Raw());
  // DATA_PACKETS is a number, not a frame, so it prints even without raw mode.
  Add(list, "DATA_PACKETS", Variant(ZYM_VT_UI4, [](zymVARIANT& v) { v.u.ulVal = 2; }));
  const TPacket p = PacketOf(list);
  for (const TFormat format : {TFormat::Jsonl, TFormat::Csv, TFormat::Table}) {
    const std::string plain = FormatPacket({format, false}, p, 1);
    const std::string raw = FormatPacket({format, true}, p, 1);
    // No "05" anywhere in the plain output proves neither frame leaked into any of the three
    // forms.
    EXPECT_EQ(plain.find("05"), std::string::npos) << plain;
    EXPECT_NE(plain.find("DI0"), std::string::npos) << plain;
    EXPECT_NE(plain.find("DATA_PACKETS"), std::string::npos) << plain;
    EXPECT_NE(raw.find("Full_Data_Packet"), std::string::npos) << raw;
    EXPECT_NE(raw.find("DATA_PACKET"), std::string::npos) << raw;
  }
  // The table's name column is as wide as the longest name printed.
  const std::string table = FormatPacket({TFormat::Table, false}, p, 1);
  // Without raw frames, the longest printed name is DATA_PACKETS at 12 characters. Adding 2 gives
  // a 14-wide column, so DI0 (3 characters) is followed by 11 blanks.
  EXPECT_NE(table.find("\n  DI0" + std::string(11, ' ') + "1\n"), std::string::npos) << table;
}

// A JSON line reuses what the names at each place of the packet before made
// of their text: a place whose name or type changed is printed anew.
TEST(PlughostPacket, JsonLinesFollowNamesAndTypesThatChangeFromPacketToPacket) {
  // Formats a new list with the given values and returns only the text from `"values"` onward. The
  // rest of the line is the same for every call.
  const auto line = [](std::initializer_list<std::pair<const char*, zymVARIANT>> values) {
    THostList list;
    for (const auto& [name, value] : values) Add(list, name, value);
    const std::string text = FormatPacket({TFormat::Jsonl}, PacketOf(list), 1);
    return text.substr(text.find("\"values\""));
  };
  const zymVARIANT one = Variant(ZYM_VT_UI4, [](zymVARIANT& v) { v.u.ulVal = 1; });
  const zymVARIANT half = Variant(ZYM_VT_R8, [](zymVARIANT& v) { v.u.dblVal = 0.5; });
  const zymVARIANT yes = Variant(ZYM_VT_BOOL, [](zymVARIANT& v) { v.u.boolVal = -1; });
  const zymVARIANT stamp = Variant(ZYM_VT_DATE, [](zymVARIANT& v) { v.u.date = 25569.5; });
  EXPECT_EQ(line({{"DI0", one}, {"DI0_ONLINE", yes}}),
            "\"values\": [{\"name\": \"DI0\", \"type\": \"u32\", \"value\": 1}, "
            "{\"name\": \"DI0_ONLINE\", \"type\": \"bool\", \"value\": true}]}\n");
  // The same place now holds DI0 as an f64. The JSON must show the new type, not the u32 printed
  // for this place in the line before.
  EXPECT_EQ(line({{"DI0", half}, {"DI1", yes}}),
            "\"values\": [{\"name\": \"DI0\", \"type\": \"f64\", \"value\": 0.5}, "
            "{\"name\": \"DI1\", \"type\": \"bool\", \"value\": true}]}\n");
  // In plain mode a frame at the first place is dropped, so DI1 becomes the only value.
  EXPECT_EQ(line({{"DATA_PACKET", TValue::Text("\x05\x64").Raw()}, {"DI1", yes}}),
            "\"values\": [{\"name\": \"DI1\", \"type\": \"bool\", \"value\": true}]}\n");
  // The same type at the place of a name of another zone.
  EXPECT_EQ(line({{"DI0_TIME", stamp}}),
            "\"values\": [{\"name\": \"DI0_TIME\", \"type\": \"datetime\", \"value\": \"1970-01-01T12:00:00.000Z\"}]}\n");
  // DATE_TIME_STAMP of the same instant is printed as local time with an offset, so the UTC text
  // with Z must not appear.
  EXPECT_EQ(line({{"DATE_TIME_STAMP", stamp}}).find("12:00:00.000Z"), std::string::npos) << "local time, not UTC";
}

// `AppendPacket` adds to what the caller's string already holds. `FormatPacket`'s results are
// compared whole, so they start empty.
TEST(PlughostPacket, PrintingAppendsToTheCallersBuffer) {
  THostList list;
  Add(list, "DI0", Variant(ZYM_VT_UI4, [](zymVARIANT& v) { v.u.ulVal = 1; }));
  std::string out = "kept|";
  AppendPacket(out, {TFormat::Csv}, PacketOf(list), 1);
  EXPECT_EQ(out, "kept|1,2,2023-11-14T22:13:20.123Z,DI0,u32,1\n");
}

// A variant of kind vt whose value set writes.
template <class Set>
zymVARIANT Make(uint16_t vt, Set set) {
  zymVARIANT v{};
  v.vt = vt;
  set(v.u);
  return v;
}
// Shorthands for the variant kinds that the tests below use. `Flag` writes -1 for true and 0 for
// false, the variant's boolean values.
zymVARIANT Octet(uint8_t b) { return Make(ZYM_VT_UI1, [&](auto& u) { u.bVal = b; }); }
zymVARIANT Unsigned(uint32_t n) { return Make(ZYM_VT_UI4, [&](auto& u) { u.ulVal = n; }); }
zymVARIANT Flag(bool on) { return Make(ZYM_VT_BOOL, [&](auto& u) { u.boolVal = on ? -1 : 0; }); }
zymVARIANT Real(double d) { return Make(ZYM_VT_R8, [&](auto& u) { u.dblVal = d; }); }
zymVARIANT Date(double days) { return Make(ZYM_VT_DATE, [&](auto& u) { u.date = days; }); }

// A status or flag octet as the plug-in gives it: _STATE, then the six flags.
void AddStatus(THostList& list, const std::string& base, uint8_t octet) {
  // Bit `bit` of the octet sets the flag named by `suffixes[bit]`. For example, 0x05 sets bits 0
  // and 2, which are `_ONLINE` and `_COMM_LOST`. Bits 6 and 7 have no flag, but they stay in
  // `_STATE`.
  Add(list, (base + "_STATE").c_str(), Octet(octet));
  const char* const suffixes[] = {"_ONLINE", "_RESTART", "_COMM_LOST", "_REMOTE_FORCED_DATA", "_LOCAL_FORCED_DATA",
                                  "_CHATTER_FILTER"};
  for (int bit = 0; bit < 6; ++bit) Add(list, (base + suffixes[bit]).c_str(), Flag((octet >> bit) & 1));
}

// The header values of a packet of outstation 10 to master 1.
void AddHeader(THostList& list) {
  // Both frame values are included, and they print only in raw mode.
  Add(list, "FULL_DATA_PACKET", TValue::Text("\x05\x64\x0A").Raw());
  Add(list, "DATA_PACKET", TValue::Text("\x05\x64\x0A").Raw());
  // Any date works here, because only its presence as the header's local stamp matters to these
  // tests.
  Add(list, "DATE_TIME_STAMP", Date(46000.5));
  Add(list, "DATA_SOURCE_ID", Unsigned(2));
  Add(list, "DATA_SOURCE_FULL_NAME", TValue::Text("tcp 127.0.0.1:20000").Raw());
  Add(list, "DATA_SOURCE_NAME", TValue::Text("meter-1").Raw());
  Add(list, "SOURCE_ADDRESS", Variant(ZYM_VT_UI2, [](zymVARIANT& v) { v.u.uiVal = 1; }));
  Add(list, "TARGET_ADDRESS", Variant(ZYM_VT_UI2, [](zymVARIANT& v) { v.u.uiVal = 10; }));
  // The MEMORY text becomes `TPacketMessages::Memory` and appears on the table header as "memory
  // 1E01".
  Add(list, "MEMORY", TValue::Text("1E01").Raw());
  Add(list, "MEMORY_ADDRESS", Unsigned(0));
  // 0x82 has bits 1 and 7 set, which the table header names as CLASS_1_EVENTS and DEVICE_RESTART.
  Add(list, "IIN1", Octet(0x82));
  Add(list, "IIN2", Octet(0x00));
}

// One line per point: its name, value, the flags that are set and its time;
// the header values once, on the packet's line. Points are told apart by
// their names and by a value kind that comes round again (two points named
// T by the request's Names).
// What a packet becomes for MQTT and the live page: its line under its
// MEMORY, and one message per point with the point's latest state.
TEST(PlughostPacket, MessagesOfAPacketAreItsLineAndOnePerPoint) {
  THostList list;
  AddHeader(list);
  // 0x03 sets the ONLINE and RESTART flags, and `_STATE` keeps 3. Both appear in AI0's message.
  AddStatus(list, "AI0", 0x03);
  Add(list, "AI0", Real(-2.5));
  Add(list, "AI0_TIME", Date(25569.5));
  Add(list, "DI0", Unsigned(1));
  // CROB3 has a `_STATE` but no flag values, so its message carries `"state": 4` and an empty
  // flags list.
  Add(list, "CROB3", Octet(0x41));
  Add(list, "CROB3_STATE", Octet(4));
  // The name is in the plug-in's 8-bit code page. The point key must arrive as UTF-8, C3 89.
  Add(list, "TEMP\xC9RATURE", Real(21.5));
  const TPacket p = PacketOf(list);
  TPacketMessages m;
  // `m` is filled in place. The second call below reuses it, so each call must overwrite every
  // field.
  MakePacketMessages(p, m);
  EXPECT_EQ(m.Memory, "1E01");
  // The packet's line is exactly the JSON-lines form without its newline.
  EXPECT_EQ(m.Line + "\n", FormatPacket({TFormat::Jsonl}, p, 1));
  // DI0 has no `_STATE`, so its message has no state field. The time field appears only where a
  // `_TIME` value exists.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"AI0", R"({"value": -2.5, "type": "f64", "flags": ["ONLINE", "RESTART"], "state": 3, "time": "1970-01-01T12:00:00.000Z", "received": "2023-11-14T22:13:20.123Z"})"},
      {"DI0", R"({"value": 1, "type": "u32", "flags": [], "received": "2023-11-14T22:13:20.123Z"})"},
      {"CROB3", R"({"value": 65, "type": "u8", "flags": [], "state": 4, "received": "2023-11-14T22:13:20.123Z"})"},
      {"TEMP\xC3\x89RATURE", R"({"value": 21.5, "type": "f64", "flags": [], "received": "2023-11-14T22:13:20.123Z"})"},
  };
  EXPECT_EQ(m.Points, expected);
  THostList bare;
  Add(bare, "AI0", Real(1));
  MakePacketMessages(PacketOf(bare), m);
  // A packet without a MEMORY value files its line under "packet".
  EXPECT_EQ(m.Memory, "packet");
}

TEST(PlughostPacket, TopicsKeepTheirLevelsWhateverTheNames) {
  // Each argument fills one topic level, in the order given.
  EXPECT_EQ(PacketTopic("dnp3", "meter-1", "1E01"), "dnp3/meter-1/1E01");
  // The leading part may contain '/', but inside the source and point names the '/', '#' and '+'
  // characters become '_'. That keeps the level count fixed and keeps MQTT wildcards out.
  EXPECT_EQ(PointTopic("site/a", "rtu/7", "AI#1+"), "site/a/rtu_7/points/AI_1_");
  // An empty source name still takes up a level, as "_".
  EXPECT_EQ(StatsTopic("dnp3", ""), "dnp3/_/stats");
}

TEST(PlughostLivePoints, AReaderGetsWhatChangedSinceItLastAsked) {
  // The count given covers sources 1 and 2. An update for source 3 is ignored, and `Since` for an
  // unknown source returns nothing.
  TLivePoints points(2);
  uint64_t latest = 0;
  points.Update(1, "AI0", "1");
  points.Update(1, "AI1", "2");
  points.Update(2, "BI0", "0");
  points.Update(3, "XX", "0");  // no such source
  using TList = std::vector<std::pair<std::string, std::string>>;
  // `Since(source, after, latest)` returns the points changed after version `after` and stores the
  // newest version in `latest`. From 0 that is every point of the source.
  EXPECT_EQ(points.Since(1, 0, latest), (TList{{"AI0", "1"}, {"AI1", "2"}}));
  const uint64_t seen = latest;
  // Rewriting an unchanged state does not advance the point, so only AI0 comes back.
  points.Update(1, "AI1", "2");  // the same state again is no change
  points.Update(1, "AI0", "5");
  EXPECT_EQ(points.Since(1, seen, latest), (TList{{"AI0", "5"}}));
  // Asking from the newest version returns nothing.
  EXPECT_EQ(points.Since(1, latest, latest), TList{});
  EXPECT_EQ(points.Since(9, 0, latest), TList{});
}

TEST(PlughostPacket, TheTableShowsOnePointPerLine) {
  THostList list;
  AddHeader(list);
  AddStatus(list, "AI0", 0x03);  // analog with flag octet and time: ONLINE RESTART
  // A float widened to double must print with a float's nine digits, not the double's longer
  // expansion.
  Add(list, "AI0", Real(static_cast<double>(0.014252014f)));
  Add(list, "AI0_TIME", Date(25569.5));
  AddStatus(list, "AI1", 0x41);  // a flag bit beyond the six: the octet is shown
  Add(list, "AI1", Real(-2.5));
  Add(list, "DI0", Unsigned(1));  // packed: the state alone
  Add(list, "DI1", Unsigned(0));  // with status: state first
  AddStatus(list, "DI1", 0x05);
  Add(list, "CROB3", Octet(0x41));  // a command's status, no flags
  Add(list, "CROB3_STATE", Octet(4));
  // The two T points are told apart by the order of their values. Each T value takes the status
  // that was added just before it.
  AddStatus(list, "T", 0x01);
  Add(list, "T", Real(1));
  AddStatus(list, "T", 0x00);
  Add(list, "T", Real(2));
  Add(list, "TEMP\xC9RATURE", Real(21.5));
  Add(list, "X_ONLINE", Unsigned(1));  // a name from Names that only looks like a flag
  const TPacket p = PacketOf(list);
  // The name column is 13 wide: "TEMPÉRATURE" is 11 characters plus 2, even though its UTF-8 form
  // has 12 octets. The header values print only on the packet's line, and "X_ONLINE" prints as a
  // point of its own.
  EXPECT_EQ(FormatPacket({TFormat::Table}, p, 3),
            "packet 3  data source 2 (meter-1)  received 2023-11-14T22:13:20.123Z  outstation 10  master 1  "
            "memory 1E01  IIN1 82  [CLASS_1_EVENTS, DEVICE_RESTART]  IIN2 00\n"
            "  AI0          0.014252014  ONLINE RESTART     1970-01-01T12:00:00.000Z\n"
            "  AI1          -2.5         ONLINE state 0x41\n"
            "  DI0          1\n"
            "  DI1          0            ONLINE COMM_LOST\n"
            "  CROB3        65           state 4\n"
            "  T            1            ONLINE\n"
            "  T            2\n"
            "  TEMP\xC3\x89RATURE  21.5\n"
            "  X_ONLINE     1\n");
  // The raw frames only when asked for, below the packet's line.
  const std::string raw = FormatPacket({TFormat::Table, true}, p, 3);
  // In raw mode the frames come right after the packet's line, before the first point, each with
  // its name and hex.
  EXPECT_NE(raw.find("IIN2 00\n  FULL_DATA_PACKET  05 64 0A\n  DATA_PACKET  05 64 0A\n  AI0 "), std::string::npos) << raw;
}

// A strict UTF-8 check used to validate the formatter's output.
bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // `extra` is the number of continuation octets implied by the lead octet. Lead octets 0x80 to
    // 0xC1 and 0xF5 to 0xFF give -1 and are refused.
    const int extra = c < 0x80 ? 0 : c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
    // For a multi-octet sequence, the lead and all `extra` continuations must fit, so i + extra
    // must be below the size. For extra 0 the right side becomes size + 1, which `i` never
    // reaches.
    if (extra < 0 || i + extra >= s.size() + (extra == 0)) return false;
    // The lead octet keeps its low 5, 4 or 3 bits for 1, 2 or 3 extra octets, because 0x3F >>
    // extra gives 0x1F, 0x0F or 0x07.
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = cp << 6 | (next & 0x3F);
    }
    // `kLeast` is the smallest code point each length may carry, so overlong forms are refused.
    // Surrogates and anything above U+10FFFF are refused too.
    static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[extra] || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) return false;
    i += 1 + extra;
  }
  return true;
}

// Names come in the plug-in's 8-bit code page, text values as UTF-16: every
// form writes both as UTF-8, and a broken UTF-16 text as U+FFFD.
TEST(PlughostPacket, NamesAndTextsAreUtf8InEveryForm) {
  const struct {
    const char* What;
    std::string Name;
    std::u16string Text;
    std::string Utf8;  // of the name, else of the text
  } cases[] = {
      {"accented name", "TEMP\xC9RATURE", u"", "TEMP\xC3\x89RATURE"},
      {"euro sign at 0x80", "\x80uro", u"", "\xE2\x82\xACuro"},
      {"unassigned 0x81", "A\x81", u"", "A\xC2\x81"},
      {"last octet", "\xFF", u"", "\xC3\xBF"},
      {"after a whole word", "ABCDEFGH\xE9", u"", "ABCDEFGH\xC3\xA9"},
      {"ASCII", "PLAIN_NAME_7", u"", "PLAIN_NAME_7"},
      {"surrogate pair", "S", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"lone high surrogate", "S", std::u16string(1, char16_t{0xD800}), "\xEF\xBF\xBD"},
      {"lone low surrogate", "S", std::u16string(1, char16_t{0xDC00}) + u"x", "\xEF\xBF\xBDx"},
      {"pair in the wrong order", "S", std::u16string{char16_t{0xDE00}, char16_t{0xD83D}}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  // An empty UTF-16 text means the case checks the name alone, and the value is then a plain
  // number.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    THostList list;
    zymVARIANT text{};
    text.vt = ZYM_VT_BSTR;
    // The BSTR is built from the UTF-16 units with their exact count, so lone surrogates reach the
    // formatter unchanged.
    text.u.bstrVal = zymSysAllocStringLen(reinterpret_cast<const zymWideChar*>(c.Text.data()),
                                          static_cast<uint32_t>(c.Text.size()));
    Add(list, c.Name.c_str(), c.Text.empty() ? Unsigned(1) : text);
    zymSysFreeString(text.u.bstrVal);
    for (const TFormat format : {TFormat::Jsonl, TFormat::Csv, TFormat::Table}) {
      // Every form must be valid UTF-8 as a whole and must contain the expected conversion.
      const std::string out = FormatPacket({format}, PacketOf(list), 1);
      EXPECT_TRUE(IsUtf8(out)) << out;
      EXPECT_NE(out.find(c.Utf8), std::string::npos) << out;
    }
  }
}

// A point's time is UTC; the plug-in's stamp DATE_TIME_STAMP is the local
// time of the process, printed with the offset its zone had then.
TEST(PlughostPacket, DatesCarryTheirZone) {
  // TZ is saved before the loop changes it, and is restored or unset afterward, so later tests run
  // in the original zone.
  const char* const savedZone = std::getenv("TZ");
  const std::string saved = savedZone ? savedZone : "";
  // Days of the variant kind of a calendar time.
  const auto days = [](int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // The day scale puts the Unix epoch at day 25569 and counts seconds as fractions of 86400.
    // `timegm` reads the calendar time as UTC.
    return 25569.0 + static_cast<double>(timegm(&tm)) / 86400.0;
  };
  const struct {
    const char* Zone;
    double Local;
    const char* Stamp;
  } cases[] = {
      {"UTC0", days(2026, 7, 1, 12, 0, 0), "2026-07-01T12:00:00.000+00:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", days(2026, 7, 1, 12, 0, 0), "2026-07-01T12:00:00.000+02:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", days(2026, 1, 15, 12, 0, 0), "2026-01-15T12:00:00.000+01:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", days(2026, 3, 29, 1, 59, 59), "2026-03-29T01:59:59.000+01:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", days(2026, 3, 29, 3, 0, 0), "2026-03-29T03:00:00.000+02:00"},
      {"EST5EDT,M3.2.0,M11.1.0", days(2026, 1, 15, 12, 0, 0), "2026-01-15T12:00:00.000-05:00"},
      {"<+0530>-5:30", days(2026, 1, 15, 12, 0, 0), "2026-01-15T12:00:00.000+05:30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Zone);
    // `tzset` is called after `setenv` so that the local-time conversion sees the new zone.
    setenv("TZ", c.Zone, 1);
    tzset();
    THostList list;
    // The same day value goes into DATE_TIME_STAMP, read as local time, and into AI0_TIME, read as
    // UTC.
    Add(list, "DATE_TIME_STAMP", Date(c.Local));
    Add(list, "AI0_TIME", Date(c.Local));
    const TPacket p = PacketOf(list);
    const std::string json = FormatPacket({TFormat::Jsonl}, p, 1);
    EXPECT_NE(json.find(std::string("\"DATE_TIME_STAMP\", \"type\": \"datetime\", \"value\": \"") + c.Stamp + "\""),
              std::string::npos)
        << json;
    // The first 23 characters are the date and time to milliseconds. With Z appended, this shows
    // that AI0_TIME prints the same digits in UTC, whatever the zone.
    const std::string utc = std::string(c.Stamp).substr(0, 23) + "Z";
    EXPECT_NE(json.find("\"AI0_TIME\", \"type\": \"datetime\", \"value\": \"" + utc + "\""), std::string::npos) << json;
    EXPECT_NE(FormatPacket({TFormat::Csv}, p, 1).find(std::string(",DATE_TIME_STAMP,datetime,") + c.Stamp + "\n"),
              std::string::npos);
  }
  if (savedZone)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  // Before 1970 and in the milliseconds.
  THostList list;
  // Day 0 is before the Unix epoch and must still print, as the scale's day zero at midnight.
  Add(list, "T0_TIME", Date(0.0));
  // 0.123 s past the epoch must round to exactly 123 milliseconds.
  Add(list, "T1_TIME", Date(25569.0 + 0.123 / 86400.0));
  const std::string csv = FormatPacket({TFormat::Csv}, PacketOf(list), 1);
  EXPECT_NE(csv.find(",T0_TIME,datetime,1899-12-30T00:00:00.000Z\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",T1_TIME,datetime,1970-01-01T00:00:00.123Z\n"), std::string::npos) << csv;
}

// The plug-in widens the singles it decodes to doubles: a value that is
// exactly a single prints with a single's digits, any other with a double's.
TEST(PlughostPacket, SinglesPrintWithTheDigitsOfASingle) {
  // Worked cases: a double equal to some float prints with at most nine significant digits.
  // 16777217 is not a float, and neither are 1e300 or the last 0.1 given as a double, so those
  // print with a double's digits. An `R4` value also prints as a float.
  const struct {
    zymVARIANT Value;
    const char* Text;
  } cases[] = {
      {Real(static_cast<double>(0.014252014458179474f)), "0.014252014"},
      {Real(static_cast<double>(-0.000187647f)), "-0.000187647"},
      {Real(static_cast<double>(0.1f)), "0.1"},
      {Real(0.1), "0.1"},
      {Real(1.5), "1.5"},
      {Real(16777217.0), "16777217"},  // one more than a single holds exactly
      {Real(1e300), "1e+300"},
      {Real(3.4028234663852886e38), "3.4028235e+38"},  // the largest single
      {Real(0.0142520144581794), "0.0142520144581794"},  // a double's own digits
      {Variant(ZYM_VT_R4, [](zymVARIANT& v) { v.u.fltVal = 0.3f; }), "0.3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    THostList list;
    Add(list, "AI0", c.Value);
    const TPacket p = PacketOf(list);
    // The same digits are expected in all three forms: at the end of the JSON value, after ",f64,"
    // in CSV, and in the table column.
    EXPECT_NE(FormatPacket({TFormat::Jsonl}, p, 1).find(std::string("\"value\": ") + c.Text + "}"), std::string::npos);
    EXPECT_NE(FormatPacket({TFormat::Csv}, p, 1).find(std::string(",f64,") + c.Text + "\n"), std::string::npos);
    EXPECT_NE(FormatPacket({TFormat::Table}, p, 1).find(std::string("  AI0  ") + c.Text + "\n"), std::string::npos);
  }
}

// Every CSV row carries its packet's number, so that rows can be grouped
// into packets again; a packet without a printed value gives no row.
TEST(PlughostPacket, CsvRowsCarryTheirPacketNumber) {
  // `rawOnly` holds only a frame, which is hidden in plain mode.
  THostList first, second, rawOnly;
  Add(first, "DI0", Unsigned(1));
  Add(first, "DI1", Unsigned(0));
  Add(second, "DI0", Unsigned(0));
  Add(rawOnly, "DATA_PACKET", TValue::Text("\x05\x64").Raw());
  // `CsvHeader` supplies the column names once. `AppendPacket` adds only rows.
  std::string out = CsvHeader();
  AppendPacket(out, {TFormat::Csv}, PacketOf(first), 7);
  // Packet 8 prints no value, so it gives no row, and the numbers jump from 7 to 9.
  AppendPacket(out, {TFormat::Csv}, PacketOf(rawOnly), 8);
  AppendPacket(out, {TFormat::Csv}, PacketOf(second), 9);
  EXPECT_EQ(out,
            "packet,data_source,received,name,type,value\n"
            "7,2,2023-11-14T22:13:20.123Z,DI0,u32,1\n"
            "7,2,2023-11-14T22:13:20.123Z,DI1,u32,0\n"
            "9,2,2023-11-14T22:13:20.123Z,DI0,u32,0\n");
}

// The Result list is emptied and filled again for every delivery: what it
// held before must not show through in what it holds now.
TEST(PlughostHostList, AnEmptiedListIsFilledAfreshFromItsKeptItems) {
  // A long first name and a changed `DataType` are put in before `Clear`. That way, stale name
  // text or type would show in the items appended afterward.
  THostList list;
  Add(list, "LONG_NAME_OF_THE_FIRST_VALUE", TValue::Text("first").Raw());
  Add(list, "B", Variant(ZYM_VT_I4, [](zymVARIANT& v) { v.u.lVal = 7; }))->DataType = 5;
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // After `Clear`, a lookup of a name that was present finds nothing. The lookup is by the lowered
  // key, so "b" would match "B".
  EXPECT_EQ(list.IndexOf("b", 0, -1), -1);
  // A null value pointer gives an item whose value is `ZYM_VT_EMPTY`.
  list.Append("Ab", nullptr);
  Add(list, "c", Variant(ZYM_VT_UI1, [](zymVARIANT& v) { v.u.bVal = 3; }));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.At(0).Name, "Ab");
  EXPECT_EQ(list.At(0).Key(), "ab");
  EXPECT_EQ(list.At(0).Value.Raw().vt, ZYM_VT_EMPTY);
  // The reused slot starts with `DataType` 0 again, not the 5 set before `Clear`.
  EXPECT_EQ(list.At(1).DataType, 0u);
  EXPECT_EQ(list.At(1).Value.Raw().vt, ZYM_VT_UI1);
  // `IndexOf` matches regardless of case: "AB" finds "Ab" through its key "ab".
  EXPECT_EQ(list.IndexOf("AB", 0, -1), 0);
  EXPECT_EQ(list.IndexOf("B", 0, -1), -1);
}

// Both scans take eight octets at a time: every octet value is tried at
// every position of a word and of the tail after it.
TEST(PlughostTextScan, WordScansAgreeWithOctetByOctetOnes) {
  // Eleven octets make one full 8-octet word plus a 3-octet tail.
  std::string lowered;
  for (int value = 0; value < 256; ++value) {
    for (size_t at = 0; at < 11; ++at) {
      std::string text(11, 'Q');
      // A '@', the octet just below 'A', is placed next to each probed position, wrapping to index
      // 0 for the last one. The other octets are 'Q'.
      text[(at + 1) % text.size()] = '@';
      text[at] = static_cast<char>(value);
      AssignLowerAscii(lowered, text);
      std::string expected = text;
      for (char& c : expected)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
      ASSERT_EQ(lowered, expected) << "octet " << value << " at " << at;
      // 'Q' and '@' never need JSON escaping, so the whole-text answer must equal the answer for
      // the single probed octet.
      EXPECT_EQ(AnyNeedsJsonEscape(text), NeedsJsonEscape(static_cast<unsigned char>(value)))
          << "octet " << value << " at " << at;
    }
  }
}

TEST(PlughostReplay, HexDumpsGiveOneDeliveryPerLine) {
  TReplay replay;
  std::string error;
  // Each non-blank, non-comment line is one delivery. Blanks, ':' and ',' separate octets, hex is
  // read in either case, and '#' starts a comment.
  ASSERT_TRUE(ParseHexDump("05 64 0a\n\n# note\n0564:ff, 00 # tail\n", "d.hex", replay, error)) << error;
  ASSERT_EQ(replay.Deliveries.size(), 2u);
  EXPECT_EQ(replay.Deliveries[0].Octets, (std::vector<uint8_t>{0x05, 0x64, 0x0A}));
  EXPECT_EQ(replay.Deliveries[1].Octets, (std::vector<uint8_t>{0x05, 0x64, 0xFF, 0x00}));
  // The column in the message counts from 1. The 'x' of "0x5" is the second character.
  EXPECT_FALSE(ParseHexDump("05 64\n0x5\n", "d.hex", replay, error));
  EXPECT_EQ(error, "d.hex:2: 'x' at column 2 is not a hex digit");
  // Three hex digits cannot make whole octets.
  EXPECT_FALSE(ParseHexDump("056\n", "d.hex", replay, error));
  EXPECT_EQ(error, "d.hex:1: odd number of hex digits");
}

// The two frames differ in the top bit of the control octet, 0x44 against 0xC4. Only 0x44 counts
// as sent by the outstation.
TEST(PlughostReplay, TheOutstationSideIsKnownByTheDirectionBit) {
  bool known = false;
  // A leading octet before 05 64 is skipped while the frame start is searched for.
  EXPECT_TRUE(FromOutstation({0x00, 0x05, 0x64, 0x0A, 0x44}, known));
  EXPECT_TRUE(known);
  EXPECT_FALSE(FromOutstation({0x05, 0x64, 0x0B, 0xC4}, known));
  EXPECT_TRUE(known);
  // Without a frame start the side is unknown, and `known` is cleared.
  FromOutstation({0x01, 0x02}, known);
  EXPECT_FALSE(known);
}

TEST(PlughostLog, SplitsTheFetchedTextIntoKindsAndLines) {
  // Each line starts with one octet for its kind, and lines end with CR LF. The kind octet and the
  // CR LF are not part of `Text`.
  const auto lines = SplitLog(std::string("\x01" "DNP3. a\r\n\x02" "b x2\r\n\x83" "c\r\n"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].Kind, ZYM_LOG_ERROR);
  EXPECT_EQ(lines[0].Text, "DNP3. a");
  EXPECT_EQ(lines[1].Kind, ZYM_LOG_WARNING);
  EXPECT_EQ(lines[2].Kind, ZYM_LOG_INFO);
  EXPECT_EQ(lines[2].Text, "c");
}

}  // namespace
}  // namespace plughost

namespace plughost {
namespace {

// Every .xml example in EXAMPLES_DIR, which the build defines, must pass the check without a
// warning. At least two examples must exist.
TEST(PlughostExamples, EveryExampleRequestListIsReadable) {
  int examples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_DIR)) {
    if (entry.path().extension() != ".xml") continue;
    std::ifstream in(entry.path());
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    std::vector<std::string> warnings;
    EXPECT_TRUE(CheckRequestXml(xml, entry.path().string(), error, &warnings)) << error;
    // `warnings.front()` is only evaluated when the expectation fails, and that happens only when
    // `warnings` is not empty.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    ++examples;
  }
  EXPECT_GE(examples, 2);
}

}  // namespace
}  // namespace plughost

namespace plughost {
namespace {

// What the plug-in would read otherwise than meant is named with its file
// and line; the file stays loadable.
TEST(PlughostRequestFile, WarnsOfUnknownElementsAndUnitsInTheWrongCase) {
  // Element names are matched regardless of case, so `<INTEGRITY>` and `<address>` draw no
  // warning. Misspelled elements and PollUnits outside S, M, H or MS do. " MS " with blanks around
  // it is accepted, and lowercase "s" is not.
  const std::string xml =
      "<MODBUSRTUQUERY>\n"
      "  <Master><INTEGRITY>1</INTEGRITY><Integrety>1</Integrety></Master>\n"
      "  <Request caption=\"r\">\n"
      "    <Adress>10</Adress><address>10</address>\n"
      "    <Addr2>1<Start>0</Start><End>3</End></Addr2>\n"
      "    <RequestMethod><MethodPoll>1<PollInterval>2</PollInterval>\n"
      "      <PollUnits>s</PollUnits></MethodPoll></RequestMethod>\n"
      "    <Response><Item><Name>X</Name><DataType>D8</DataType></Item></Response>\n"
      "    <Object><Memory>1E01</Memory><Qualifer>6</Qualifer><PollUnits> MS </PollUnits></Object>\n"
      "  </Request>\n"
      "  <Request><PollUnits>Min</PollUnits><PollUnits>H</PollUnits></Request>\n"
      "</MODBUSRTUQUERY>\n";
  std::string error;
  std::vector<std::string> warnings;
  // Warnings do not make the check fail, so the file stays loadable.
  ASSERT_TRUE(CheckRequestXml(xml, "r.xml", error, &warnings)) << error;
  // Warnings come in document order, each prefixed with the file and line.
  const std::vector<std::string> expected = {
      "r.xml:2: <Integrety> is no setting of the Master element; the plug-in leaves it unread",
      "r.xml:4: <Adress> is no element of a request; the plug-in leaves it unread",
      "r.xml:7: PollUnits \"s\" is no unit, so the interval is taken as milliseconds; the units are S, M and H in "
      "capitals (MS or nothing for milliseconds)",
      "r.xml:9: <Qualifer> is no element of a request; the plug-in leaves it unread",
      "r.xml:11: PollUnits \"Min\" is no unit, so the interval is taken as milliseconds; the units are S, M and H in "
      "capitals (MS or nothing for milliseconds)",
  };
  EXPECT_EQ(warnings, expected);
}

TEST(PlughostOptions, ReadsThePublishingFlags) {
  std::string error;
  const auto plain = ParseOptions({"--tcp", "h:1", "--config", "r.xml"}, error);
  ASSERT_TRUE(plain) << error;
  EXPECT_FALSE(plain->Outlets.Any());
  // The mqtts scheme turns on TLS and defaults the port to 8883. The trailing '/' is dropped from
  // the topic. A bare `--http` port listens on loopback.
  const auto o = ParseOptions({"--tcp", "h:1", "--config", "r.xml", "--mqtt", "mqtts://broker.example", "--mqtt-topic",
                               "site/a/", "--mqtt-qos", "0", "--mqtt-queue", "50", "--mqtt-ca", "ca.pem",
                               "--mqtt-insecure", "--http", "9100", "--stats-interval", "2.5"},
                              error);
  ASSERT_TRUE(o) << error;
  const TMqttOptions& m = o->Outlets.Mqtt;
  // `--mqtt-insecure` is a switch with no value.
  EXPECT_TRUE(m.On && m.Tls && m.Insecure);
  EXPECT_EQ(m.Host, "broker.example");
  EXPECT_EQ(m.Port, 8883);
  EXPECT_EQ(m.Topic, "site/a");
  EXPECT_EQ(m.Qos, 0);
  EXPECT_EQ(m.Queue, 50u);
  EXPECT_EQ(m.CaFile, "ca.pem");
  EXPECT_EQ(o->Outlets.Http.Address, "127.0.0.1") << "a port alone listens on loopback";
  EXPECT_EQ(o->Outlets.Http.Port, 9100);
  EXPECT_EQ(o->Outlets.StatsInterval, 2.5);
  // The URL port overrides the default, and a bracketed IPv6 host is unwrapped. `--http` also
  // takes ADDRESS:PORT.
  const auto any = ParseOptions({"--tcp", "h:1", "--config", "r.xml", "--mqtt", "mqtt://[::1]:1884", "--http", "0.0.0.0:80"}, error);
  ASSERT_TRUE(any) << error;
  EXPECT_EQ(any->Outlets.Mqtt.Host, "::1");
  EXPECT_EQ(any->Outlets.Mqtt.Port, 1884);
  EXPECT_EQ(any->Outlets.Http.Address, "0.0.0.0");
  // Each flag is added after a valid base command line, so only that flag can cause the failure.
  const std::vector<std::pair<std::vector<std::string>, std::string>> wrong = {
      {{"--mqtt", "tcp://h:1"}, "--mqtt tcp://h:1: expected mqtt://"},
      {{"--mqtt", "mqtt://h:0"}, "a port from 1 to 65535"},
      {{"--mqtt-qos", "3"}, "--mqtt-qos 3: expected 0, 1 or 2"},
      {{"--mqtt-topic", "a/#"}, "without the wildcards"},
      {{"--mqtt-queue", "0"}, "--mqtt-queue 0"},
      {{"--http", "localhost"}, "--http localhost: expected PORT or ADDRESS:PORT"},
      {{"--stats-interval", "0"}, "--stats-interval 0"},
      {{"--mqtt-password", "x"}, "unknown flag '--mqtt-password'"},  // never on the command line
  };
  for (const auto& [flags, message] : wrong) {
    std::vector<std::string> args = {"--tcp", "h:1", "--config", "r.xml"};
    args.insert(args.end(), flags.begin(), flags.end());
    EXPECT_FALSE(ParseOptions(args, error)) << flags[0];
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

// With no file and no variable, `password` stays empty and the call still succeeds. The variable
// supplies it next. A password file takes precedence over the variable, and only the file's first
// line is used.
TEST(PlughostOptions, TheBrokerPasswordComesFromAFileOrTheEnvironment) {
  TMqttOptions m;
  std::optional<std::string> password;
  std::string error;
  // The variable is cleared first so that the process environment cannot affect the first case.
  unsetenv("PLUGHOST_MQTT_PASSWORD");
  ASSERT_TRUE(MqttPassword(m, password, error));
  EXPECT_FALSE(password);
  setenv("PLUGHOST_MQTT_PASSWORD", "from-env", 1);
  ASSERT_TRUE(MqttPassword(m, password, error));
  EXPECT_EQ(password, "from-env");
  // The pid in the file name keeps parallel runs from sharing the file.
  const auto file = std::filesystem::temp_directory_path() / ("mqtt-password-" + std::to_string(getpid()));
  std::ofstream(file) << "from-file\nsecond line\n";
  m.PasswordFile = file.string();
  ASSERT_TRUE(MqttPassword(m, password, error)) << error;
  EXPECT_EQ(password, "from-file") << "the file before the environment; its first line";
  std::filesystem::remove(file);
  // Once the named file is gone, the call fails and does not fall back to the environment
  // variable.
  EXPECT_FALSE(MqttPassword(m, password, error));
  EXPECT_NE(error.find("cannot read the MQTT password file"), std::string::npos) << error;
  unsetenv("PLUGHOST_MQTT_PASSWORD");
}

TEST(PlughostOptions, ReadsTheConnectTimeoutAndTheTrace) {
  std::string error;
  const auto plain = ParseOptions({"--tcp", "h:1", "--config", "r.xml"}, error);
  ASSERT_TRUE(plain) << error;
  // Without the flag, the connect timeout is 5 seconds and tracing is off.
  EXPECT_EQ(plain->ConnectTimeout, 5.0);
  EXPECT_FALSE(plain->Trace);
  const auto o = ParseOptions({"--tcp", "h:1", "--config", "r.xml", "--connect-timeout", "0.5", "--trace"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->ConnectTimeout, 0.5);
  EXPECT_TRUE(o->Trace);
  // Zero, a negative number and a word are each refused.
  for (const char* seconds : {"0", "-1", "soon"}) {
    EXPECT_FALSE(ParseOptions({"--tcp", "h:1", "--config", "r.xml", "--connect-timeout", seconds}, error));
    EXPECT_NE(error.find("--connect-timeout"), std::string::npos) << error;
  }
}

TEST(PlughostOptions, ReadsTheTcpKeepAlive) {
  std::string error;
  const auto plain = ParseOptions({"--tcp", "h:1", "--config", "r.xml"}, error);
  ASSERT_TRUE(plain) << error;
  // Keep-alive is on by default with idle 60, interval 10 and count 3.
  EXPECT_EQ(plain->TcpKeepAlive, (TTcpKeepAlive{true, 60, 10, 3})) << "on unless switched off";
  struct Case {
    const char* text;
    // An empty `read` means the text must be refused.
    std::optional<TTcpKeepAlive> read;
  } cases[] = {
      {"30,5,2", TTcpKeepAlive{true, 30, 5, 2}},
      {"32767,32767,127", TTcpKeepAlive{true, 32767, 32767, 127}},
      {"off", TTcpKeepAlive{false, 60, 10, 3}},
      {"0,5,2", std::nullopt},
      {"30,0,2", std::nullopt},
      {"30,5,0", std::nullopt},
      {"32768,5,2", std::nullopt},
      {"30,5,128", std::nullopt},
      {"30,5", std::nullopt},
      {"30,5,2,1", std::nullopt},
      {"30,,2", std::nullopt},
      {"on", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    error.clear();
    // The value is passed in the FLAG=VALUE form, so an empty text is an empty value, not a
    // missing one.
    const auto o = ParseOptions({"--tcp", "h:1", "--config", "r.xml", std::string("--tcp-keepalive=") + c.text}, error);
    EXPECT_EQ(o.has_value(), c.read.has_value());
    if (o && c.read) {
      EXPECT_EQ(o->TcpKeepAlive, *c.read);
    } else if (!c.read) {
      // Every refusal names the flag, the text given and the expected IDLE,INTERVAL,COUNT shape.
      EXPECT_NE(error.find("--tcp-keepalive " + std::string(c.text) + ": expected IDLE,INTERVAL,COUNT"), std::string::npos)
          << error;
    }
  }
}

// Takes nothing: the port is only opened.
class TOpenOnly : public TPortEvents {
 public:
  // Returning false refuses every read, so the port only connects and never reads.
  bool ReadAllowed(std::function<void()>) override { return false; }
  void OnOctets(uint32_t, const uint8_t*, size_t) override {}
  void OnSent(uint32_t, const uint8_t*, size_t) override {}
  void OnOctetsAt(uint32_t, const uint8_t*, size_t, std::chrono::system_clock::time_point) override {}
  void OnReopened(uint32_t) override {}
  void OnClosed(uint32_t) override {}
  void OnReplayEnd(uint32_t, const std::string&) override {}
  // Port log lines are collected so the test can require that setting the socket options logged
  // nothing.
  void OnPortLog(int, const std::string& text) override { Log += text + "\n"; }
  std::string Log;
};

// The descriptor of this process's IPv4 socket whose own port is `port`.
int SocketWithLocalPort(uint16_t port) {
  // The descriptors of this process are listed in /proc/self/fd.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // `atoi` turns each entry name into a descriptor number. `getsockname` then fails on any
    // descriptor that is not a socket, so those are skipped.
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in address{};
    socklen_t size = sizeof address;
    // Only an IPv4 socket whose own port equals `port` is returned. If none matches, the result is
    // -1.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 && address.sin_family == AF_INET &&
        ntohs(address.sin_port) == port)
      return fd;
  }
  return -1;
}

int SocketOption(int fd, int level, int name) {
  int value = -1;
  socklen_t size = sizeof value;
  // Returns -1 when `getsockopt` fails.
  return getsockopt(fd, level, name, &value, &size) == 0 ? value : -1;
}

// The options of the socket a TCP port connected with, found from the
// other end of the connection.
TEST(PlughostStreamPort, ATcpConnectionProbesAsTheKeepAliveSays) {
  // With keep-alive on, idle, interval and count are set, and the user timeout is (7 + 3 × 4) ×
  // 1000 = 19000 ms. With keep-alive off, only SO_KEEPALIVE is checked, and it must be 0.
  struct Case {
    TTcpKeepAlive keepAlive;
    // SO_KEEPALIVE, TCP_KEEPIDLE, TCP_KEEPINTVL, TCP_KEEPCNT, TCP_USER_TIMEOUT
    std::vector<int> options;
  } cases[] = {
      {{true, 7, 3, 4}, {1, 7, 3, 4, 19000}},
      {{false, 7, 3, 4}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keepAlive.On ? "on" : "off");
    asio::io_context context;
    // Port 0 lets the system choose a free local port, which is read back below.
    asio::ip::tcp::acceptor acceptor(context, {asio::ip::make_address("127.0.0.1"), 0});
    TPortSetup setup;
    setup.Kind = TPortKind::Tcp;
    setup.Host = "127.0.0.1";
    setup.Port = acceptor.local_endpoint().port();
    setup.Text = "127.0.0.1:" + std::to_string(setup.Port);
    TOpenOnly events;
    TStreamPort port(context, setup, 1, events, std::chrono::seconds(5), c.keepAlive);
    std::string opened = "no answer";
    // `opened` holds the callback's error text. An empty string means the connection succeeded,
    // and the initial text shows the callback never ran.
    port.Open([&](const std::string& error) { opened = error; });
    // `run` returns once no work is left. Reads are refused, so that is right after the connect
    // completes.
    context.run();
    ASSERT_EQ(opened, "");
    // The connection is already waiting in the listen backlog, so `accept` returns it at once.
    const asio::ip::tcp::socket server = acceptor.accept();
    // The server side's remote port is the client socket's local port. That port finds the
    // descriptor `TStreamPort` owns.
    const int fd = SocketWithLocalPort(server.remote_endpoint().port());
    ASSERT_GE(fd, 0);
    const int names[][2] = {{SOL_SOCKET, SO_KEEPALIVE}, {IPPROTO_TCP, TCP_KEEPIDLE}, {IPPROTO_TCP, TCP_KEEPINTVL},
                            {IPPROTO_TCP, TCP_KEEPCNT}, {IPPROTO_TCP, TCP_USER_TIMEOUT}};
    std::vector<int> options;
    // Options are read only as far as the expected list goes, one per entry of `names`.
    for (size_t i = 0; i < c.options.size(); ++i) options.push_back(SocketOption(fd, names[i][0], names[i][1]));
    EXPECT_EQ(options, c.options);
    EXPECT_EQ(events.Log, "");
  }
}

// Frames as the master and the outstation (address 10) send them.
std::vector<uint8_t> Frame(uint8_t ctrl, uint16_t dest, uint16_t src, std::vector<uint8_t> userData) {
  // Builds a link frame through `zym::MakeLinkFrame` from control, destination, source and user
  // data.
  return zym::MakeLinkFrame(ctrl, dest, src, userData);
}
// `Read` and `Confirm` go from master 1 to outstation 10 with control 0xC4. The sequence number
// fills the low bits of the second user octet.
std::vector<uint8_t> Read(uint8_t seq) { return Frame(0xC4, 10, 1, {0xC0, static_cast<uint8_t>(0xC0 | seq), 0x01, 0x3C, 0x01, 0x06}); }
std::vector<uint8_t> Confirm(uint8_t seq) { return Frame(0xC4, 10, 1, {0xC0, static_cast<uint8_t>(0xC0 | seq), 0x00}); }
// A response from outstation `from` to master 1 with control 0x44. Changing `from` makes an answer
// from another outstation.
std::vector<uint8_t> Response(uint8_t seq, uint16_t from = 10) {
  return Frame(0x44, 1, from, {0xC0, static_cast<uint8_t>(0xC0 | seq), 0x81, 0x00, 0x00});
}
// Differs from `Response` in the second user octet, 0xF0 | seq against 0xC0 | seq.
std::vector<uint8_t> Unsolicited(uint8_t seq) {
  return Frame(0x44, 1, 10, {0xC0, static_cast<uint8_t>(0xF0 | seq), 0x82, 0x00, 0x00});
}
// Flips the lowest bit of the octet at `at`, so the CRC of the part holding it no longer matches.
std::vector<uint8_t> Damaged(std::vector<uint8_t> frame, size_t at) {
  frame[at] ^= 0x01;
  return frame;
}
// Octets [from, to) of a frame.
std::vector<uint8_t> Piece(const std::vector<uint8_t>& frame, size_t from, size_t to = SIZE_MAX) {
  // `to` is clamped to the frame's size, so the default takes the rest of the frame.
  return std::vector<uint8_t>(frame.begin() + static_cast<ptrdiff_t>(from),
                              frame.begin() + static_cast<ptrdiff_t>(std::min(to, frame.size())));
}
// Concatenates frames so that several arrive in one read.
std::vector<uint8_t> Joined(std::vector<std::vector<uint8_t>> frames) {
  std::vector<uint8_t> all;
  for (const auto& f : frames) all.insert(all.end(), f.begin(), f.end());
  return all;
}

// A response whose first object is of the group: an event object or not.
std::vector<uint8_t> ResponseWith(uint8_t seq, uint8_t group, uint8_t iin1 = 0x00) {
  // The sixth user octet is the group of the first object. IIN1 is the fourth.
  return Frame(0x44, 1, 10, {0xC0, static_cast<uint8_t>(0xC0 | seq), 0x81, iin1, 0x00, group, 0x01, 0x17, 0x00});
}
// One segment of a longer fragment: transport FIR/FIN and sequence.
std::vector<uint8_t> Segment(bool fir, bool fin, uint8_t seq) {
  // FIN is 0x80 and FIR is 0x40, with the sequence in the low bits. For example, Segment(true,
  // false, 1) gives transport 0x41.
  const uint8_t transport = static_cast<uint8_t>((fin ? 0x80 : 0) | (fir ? 0x40 : 0) | seq);
  return Frame(0x44, 1, 10, {transport, 0xC1, 0x81, 0x00, 0x00});
}

// The figures of the counters but the round trip, which a test below checks
// with a clock of its own: polls answers timeouts CRC-errors events
// unsolicited confirms discarded-fragments reconnects last-IIN.
std::string Figures(const TLineCounts& c) {
  // Prints the nine counters in the order given in the comment above, each followed by a blank.
  std::string text;
  for (uint64_t n : {c.Polls, c.Answers, c.Timeouts, c.CrcErrors, c.Events, c.Unsolicited, c.Confirms,
                     c.DiscardedFragments, c.Reconnects})
    text += std::to_string(n) + ' ';
  // The last IIN is four uppercase hex digits, or "-" when no answer has set it.
  char iin[8] = "-";
  if (c.LastIin) std::snprintf(iin, sizeof iin, "%04X", *c.LastIin);
  return text + iin;
}

TEST(PlughostLineWatch, CountsWhatWentOverTheLine) {
  struct TStep {
    bool sent;
    std::vector<uint8_t> octets;
  };
  struct TCase {
    const char* name;
    std::vector<TStep> steps;
    const char* expect;  // Figures()
  };
  // In "discarded", FIR 1 is followed by FIN 3. The gap discards the first fragment. FIR 4 is
  // broken off by FIR 5, which discards a second. FIN 6 then completes 5, so the count is 2.
  // Segments from outstations 10 and 11 interleave without loss, because each outstation is
  // tracked separately.
  const TCase cases[] = {
      {"a poll and its answer", {{true, Read(1)}, {false, Response(1)}}, "1 1 0 0 0 0 0 0 0 0000"},
      {"a poll the next one follows without an answer", {{true, Read(1)}, {true, Read(2)}, {false, Response(2)}},
       "2 1 1 0 0 0 0 0 0 0000"},
      {"an answer with another sequence or from another outstation is none",
       {{true, Read(1)}, {false, Response(2)}, {false, Response(1, 11)}},
       "1 0 0 0 0 0 0 0 0 0000"},
      {"a confirm is no poll, an unsolicited response no answer",
       {{false, Unsolicited(3)}, {true, Confirm(3)}},
       "0 0 0 0 0 1 1 0 0 0000"},
      {"a damaged data block and a damaged header are CRC errors",
       {{true, Read(1)}, {false, Damaged(Response(1), 12)}, {false, Damaged(Response(1), 4)}},
       "1 0 0 2 0 0 0 0 0 -"},
      {"frames cut anywhere between reads are joined",
       {{true, Read(1)}, {false, {0x05}}, {false, Piece(Response(1), 1, 12)}, {false, Piece(Response(1), 12)}},
       "1 1 0 0 0 0 0 0 0 0000"},
      {"noise and several frames in one read", {{true, Read(1)}, {false, Joined({{0x00, 0x17}, Unsolicited(2), Response(1)})}},
       "1 1 0 0 0 1 0 0 0 0000"},
      {"responses whose first object is an event object are events; the last IIN is kept",
       {{true, Read(1)}, {false, ResponseWith(1, 32, 0x90)}, {true, Read(2)}, {false, ResponseWith(2, 30, 0x02)}},
       "2 2 0 0 1 0 0 0 0 0200"},
      {"a fragment whose next segment is lost, or that a new one breaks off, is discarded",
       {{false, Segment(true, false, 1)}, {false, Segment(false, true, 3)}, {false, Segment(true, false, 4)},
        {false, Segment(true, false, 5)}, {false, Segment(false, true, 6)}},
       "0 0 0 0 0 0 0 2 0 0000"},
      {"segments of two outstations between each other join each on its own",
       {{false, Segment(true, false, 1)}, {false, Frame(0x44, 1, 11, {0x41, 0xC1, 0x81, 0x00, 0x00})},
        {false, Segment(false, true, 2)}, {false, Frame(0x44, 1, 11, {0x82, 0x00})}},
       "0 0 0 0 0 0 0 0 0 0000"},
  };
  // A new watch for each case keeps the counters and any partly received frame from carrying over.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TLineWatch watch;
    // `sent` picks the direction: master octets go to `Sent`, outstation octets to `Received`.
    for (const TStep& step : c.steps) (step.sent ? watch.Sent(step.octets) : watch.Received(step.octets));
    EXPECT_EQ(Figures(watch.Counts()), c.expect);
  }
}

TEST(PlughostLineWatch, ARequestLeftWaitingByAClosedConnectionIsNoTimeout) {
  TLineWatch watch;
  watch.Sent(Read(1));
  // Only the first 12 octets of the answer arrive before the connection closes.
  watch.Received(Piece(Response(1), 0, 12));  // the rest is lost
  // `Reopened` drops the waiting request and counts a reconnect. `Read(2)` therefore adds no
  // timeout, and the partial frame is not joined to the next one.
  watch.Reopened();
  watch.Sent(Read(2));
  watch.Received(Response(2));
  EXPECT_EQ(Figures(watch.Counts()), "2 1 0 0 0 0 0 0 1 0000");
}

TEST(PlughostLineWatch, TimesTheRoundTripOfEachAnsweredRequest) {
  auto now = std::chrono::steady_clock::time_point{};
  // The second argument replaces the clock, so round trips depend only on `now`.
  TLineWatch watch({}, [&] { return now; });
  const int delays[] = {12, 4, 20};  // ms from the request to its answer
  for (uint8_t seq = 0; seq < 3; ++seq) {
    watch.Sent(Read(seq));
    now += std::chrono::milliseconds(delays[seq]);
    watch.Received(Response(seq));
  }
  // `Read(3)` gets no answer. When `Read(4)` follows 5 s later, that wait does not enter the
  // round-trip figures.
  watch.Sent(Read(3));  // unanswered: no round trip
  now += std::chrono::seconds(5);
  watch.Sent(Read(4));
  const TRoundTrip rt = watch.Counts().RoundTrip;
  EXPECT_EQ(rt.Count, 3u);
  EXPECT_EQ(rt.Min, std::chrono::milliseconds(4));
  EXPECT_EQ(rt.Max, std::chrono::milliseconds(20));
  // The delays 12, 4 and 20 ms give a minimum of 4, a maximum of 20 and a mean of 36 / 3 = 12 ms.
  EXPECT_EQ(rt.Mean(), std::chrono::milliseconds(12));
  EXPECT_NE(CountsText(watch.Counts()).find("last IIN 0000, round trip 4.000/12.000/20.000 ms"), std::string::npos)
      << CountsText(watch.Counts());
  // With no round trip at all, the text shows "-" for both the IIN and the round trip.
  EXPECT_NE(CountsText(TLineCounts{}).find("last IIN -, round trip -"), std::string::npos);
}

TEST(PlughostLineWatch, TracesEveryFrameOnceWithItsDirection) {
  std::vector<std::string> lines;
  // The trace callback gets the direction, the whole frame and whether its CRC matched. It is
  // called once per complete frame.
  TLineWatch watch([&](bool sent, std::span<const uint8_t> frame, bool crcOk) {
    lines.push_back(TraceText(std::chrono::system_clock::time_point(std::chrono::milliseconds(1765786397123)), 1, sent,
                              frame, crcOk));
  });
  watch.Sent(Read(1));
  // The answer is split at octet 7, yet it yields a single "received" line once both pieces have
  // arrived.
  watch.Received(Piece(Response(1), 0, 7));
  watch.Received(Piece(Response(1), 7));
  // A damaged frame is still traced, and it is marked " (bad CRC)".
  watch.Received(Damaged(Response(1), 12));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "2025-12-15T08:13:17.123Z port 1 sent 05 64 0B C4 0A 00 01 00 AC D1 C0 C1 01 3C 01 06 F9 73");
  EXPECT_EQ(lines[1], "2025-12-15T08:13:17.123Z port 1 received 05 64 0A 44 01 00 0A 00 6E 25 C0 C1 81 00 00 74 2A");
  EXPECT_NE(lines[2].find(" (bad CRC)"), std::string::npos) << lines[2];
}

}  // namespace
}  // namespace plughost

namespace plughost {
namespace {

TSourceStats SampleStats() {
  // The name holds quotes, so both label escaping and JSON escaping are exercised.
  TSourceStats s{2, "meter \"7\"", "10.0.0.7:20000", {}};
  s.Counts.Polls = 16;
  s.Counts.Answers = 15;
  s.Counts.Timeouts = 1;
  s.Counts.Unsolicited = 3;
  // 0x9000 prints as 36864 in Prometheus text and as "9000" in JSON and in the stats line.
  s.Counts.LastIin = 0x9000;
  // Round trips of 4 and 8 ms give a sum of 0.012 s, a count of 2 and a mean of 6 ms.
  s.Counts.RoundTrip.Add(std::chrono::milliseconds(4));
  s.Counts.RoundTrip.Add(std::chrono::milliseconds(8));
  return s;
}

TEST(PlughostStats, PrometheusTextHasEveryCounterOfEverySourceLabelled) {
  // `quiet` has no counts at all. Its zero counters are still printed, but its optional figures
  // are not.
  const TSourceStats quiet{1, "port1", "127.0.0.1:20000", {}};
  const std::string text = PrometheusText({quiet, SampleStats()});
  // Quotes inside a label value are escaped with a backslash.
  const std::string labels = "{source=\"meter \\\"7\\\"\",port=\"10.0.0.7:20000\"}";
  const std::vector<std::string> expected = {
      "# TYPE plughost_polls_total counter", "plughost_polls_total{source=\"port1\",port=\"127.0.0.1:20000\"} 0",
        "plughost_polls_total" + labels + " 16", "plughost_answers_total" + labels + " 15",
        "plughost_timeouts_total" + labels + " 1", "plughost_unsolicited_total" + labels + " 3",
        "plughost_discarded_fragments_total" + labels + " 0", "plughost_last_iin" + labels + " 36864",
        "plughost_round_trip_seconds_sum" + labels + " 0.012", "plughost_round_trip_seconds_count" + labels + " 2",
        "plughost_round_trip_min_seconds" + labels + " 0.004", "plughost_round_trip_max_seconds" + labels + " 0.008"};
  // Each expected line is searched with the newlines on both sides, so it must be a whole line of
  // the text.
  for (const std::string& line : expected)
    EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line << "\n" << text;
  // A source without an answer yet has no IIN and no shortest round trip.
  EXPECT_EQ(text.find("plughost_last_iin{source=\"port1\""), std::string::npos);
  EXPECT_EQ(text.find("plughost_round_trip_min_seconds{source=\"port1\""), std::string::npos);
  // Every line is a comment or NAME{LABELS} VALUE.
  std::istringstream lines(text);
  // Each line must be a comment or a metric name with braced labels, a blank and a number.
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(line.rfind("# ", 0) == 0 || std::regex_match(line, std::regex(R"([a-z_]+\{.*\} [0-9.e+-]+)"))) << line;
}

TEST(PlughostStats, JsonAndClosingLineOfASource) {
  EXPECT_EQ(StatsJson(SampleStats()),
            "{\"data_source\": 2, \"name\": \"meter \\\"7\\\"\", \"port\": \"10.0.0.7:20000\", \"state\": \"not answering\", "
            "\"polls\": 16, "
            "\"answers\": 15, \"timeouts\": 1, \"crc_errors\": 0, \"events\": 0, \"unsolicited\": 3, \"confirms\": 0, "
            "\"discarded_fragments\": 0, \"reconnects\": 0, \"last_iin\": \"9000\", "
            "\"round_trip_ms\": {\"min\": 4, \"mean\": 6, \"max\": 8}}");
  EXPECT_EQ(StatsLine(SampleStats()),
            "port 2 (10.0.0.7:20000): 16 polls, 15 answers, 1 timeouts, 0 CRC errors, 0 events, 3 unsolicited, "
            "0 confirms, 0 discarded fragments, 0 reconnects, last IIN 9000, round trip 4.000/6.000/8.000 ms");
  // In JSON, a missing IIN and a missing round trip are both null.
  EXPECT_NE(StatsJson({1, "port1", "p", {}}).find("\"last_iin\": null, \"round_trip_ms\": null}"), std::string::npos);
}

}  // namespace
}  // namespace plughost

/*
 * Turns the command line into a TOptions value. ParseOptions walks the arguments once: it splits
 * --flag=value, sets the switches, takes each value flag's value from the same or the next
 * argument, and hands it to the matching parser here or to the outlet parsers. The first bad flag
 * or value ends the walk with nullopt and a message in error that names the flag. After the walk
 * it demands a port or sources file and a request configuration, unless help or version was asked.
 */
#include "setup/Options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace plughost {

namespace {

// A whole decimal number within [low, high]; nothing else in the text.
std::optional<uint64_t> ParseUnsigned(const std::string& text, uint64_t low, uint64_t high) {
  // from_chars takes no sign or blanks, fails on overflow, and ptr must reach the end. So '20000'
  // passes while '+5', ' 5', '5ms' and '18446744073709551616' fail; the bounds then apply, so
  // '65536' with high 65535 fails too.
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
  return value;
}

// strtod also takes fractions and exponents ('0.5', '1e3') and skips leading blanks. The end must
// reach the end of the text, and NaN, infinities, zero, negatives and values above 1e9 seconds are
// refused.
std::optional<double> ParseSeconds(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value) || value <= 0 || value > 1e9) return std::nullopt;
  return value;
}

// A baud rate is taken only when it equals one of these exactly.
constexpr uint32_t kBauds[] = {50,    75,    110,   134,    150,    200,    300,    600,     1200,   1800,
                               2400,  4800,  9600,  19200,  38400,  57600,  115200, 230400,  460800, 500000,
                               576000, 921600, 1000000};

bool KnownBaud(uint64_t baud) {
  for (uint32_t b : kBauds)
    if (b == baud) return true;
  return false;
}

// Upper bound of --threads, also quoted in its error message.
constexpr uint64_t kMaxThreads = 256;

// --threads and --sources. True when the flag is one of them; error is set
// when its value is wrong.
bool ParseLoopFlag(const std::string& flag, const std::string& value, TOptions& options, std::string& error) {
  // True means the flag was handled even when its value is bad, so ParseOptions stops its chain
  // here and reads error to tell the two apart.
  if (flag == "--threads") {
    const auto n = ParseUnsigned(value, 1, kMaxThreads);
    if (!n) error = "--threads " + value + ": expected a whole number of threads from 1 to " + std::to_string(kMaxThreads);
    else options.Threads = static_cast<size_t>(*n);
    return true;
  }
  if (flag == "--sources") {
    // An empty name is still stored; the error already set makes ParseOptions fail.
    if (value.empty()) error = "--sources needs a file name";
    options.Sources = value;
    return true;
  }
  return false;
}

}  // namespace

std::optional<TPortSetup> ParseTcpSetup(const std::string& text, std::string& error) {
  // The last colon splits off the port, so a bracketed IPv6 host such as [fe80::1]:20000 keeps its
  // own colons. A colon at 0 means no host.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    error = "--tcp " + text + ": expected HOST:PORT, for example --tcp 192.168.1.20:20000";
    return std::nullopt;
  }
  // The text after the colon may be empty ('host:'), which ParseUnsigned refuses.
  const auto port = ParseUnsigned(text.substr(colon + 1), 1, 65535);
  if (!port) {
    error = "--tcp " + text + ": the port must be a number from 1 to 65535";
    return std::nullopt;
  }
  TPortSetup setup;
  setup.Kind = TPortKind::Tcp;
  setup.Text = text;
  setup.Host = text.substr(0, colon);
  // Brackets are removed only around at least one character, turning [fe80::1] into fe80::1, while
  // Text keeps the value as given.
  if (setup.Host.size() > 2 && setup.Host.front() == '[' && setup.Host.back() == ']')
    setup.Host = setup.Host.substr(1, setup.Host.size() - 2);
  setup.Port = static_cast<uint16_t>(*port);
  return setup;
}

std::optional<TTcpKeepAlive> ParseTcpKeepAlive(const std::string& text, std::string& error) {
  TTcpKeepAlive keepAlive;
  // Only the exact lowercase word turns keep-alive off; the other fields are left as TTcpKeepAlive
  // sets them.
  if (text == "off") {
    keepAlive.On = false;
    return keepAlive;
  }
  // The largest values every system takes (Linux: 32767 s and 127 probes).
  constexpr uint64_t kLongestS = 32767;
  constexpr uint64_t kMostProbes = 127;
  // Both commas are needed; with one, second stays npos and the text falls through to the error.
  // For 60,10,3, first is 2 and second 5, giving '60', '10' and '3'. A further comma stays in the
  // count text, which then fails to parse.
  const size_t first = text.find(',');
  const size_t second = first == std::string::npos ? first : text.find(',', first + 1);
  if (second != std::string::npos) {
    const auto idle = ParseUnsigned(text.substr(0, first), 1, kLongestS);
    const auto interval = ParseUnsigned(text.substr(first + 1, second - first - 1), 1, kLongestS);
    const auto count = ParseUnsigned(text.substr(second + 1), 1, kMostProbes);
    if (idle && interval && count) {
      keepAlive.IdleS = static_cast<uint32_t>(*idle);
      keepAlive.IntervalS = static_cast<uint32_t>(*interval);
      keepAlive.Count = static_cast<uint32_t>(*count);
      return keepAlive;
    }
  }
  error = "--tcp-keepalive " + text + ": expected IDLE,INTERVAL,COUNT (seconds 1-" + std::to_string(kLongestS) +
          ", seconds 1-" + std::to_string(kLongestS) + ", probes 1-" + std::to_string(kMostProbes) +
          ") or off, for example --tcp-keepalive 60,10,3";
  return std::nullopt;
}

// DEVICE is everything before the first colon. The baud and the character format are each
// optional, and a part left out keeps the value TPortSetup starts with.
std::optional<TPortSetup> ParseSerialSetup(const std::string& text, std::string& error) {
  TPortSetup setup;
  setup.Kind = TPortKind::Serial;
  setup.Text = text;
  std::string rest = text;
  const size_t first = rest.find(':');
  setup.Device = rest.substr(0, first);
  if (setup.Device.empty()) {
    error = "--serial " + text + ": expected DEVICE[:BAUD[:8N1]], for example --serial /dev/ttyUSB0:9600:8N1";
    return std::nullopt;
  }
  if (first == std::string::npos) return setup;
  rest = rest.substr(first + 1);
  const size_t second = rest.find(':');
  // The range only refuses absurd numbers before the exact list in kBauds decides; the message
  // quotes the text as given.
  const auto baud = ParseUnsigned(rest.substr(0, second), 1, 4000000);
  if (!baud || !KnownBaud(*baud)) {
    error = "--serial " + text + ": unsupported baud rate '" + rest.substr(0, second) + "'";
    return std::nullopt;
  }
  setup.Baud = static_cast<uint32_t>(*baud);
  if (second == std::string::npos) return setup;
  const std::string frame = rest.substr(second + 1);
  // Exactly three characters, case-sensitive: '8E1' gives 8 data bits, parity 'E' and 1 stop bit,
  // while '8e1' or '8N1x' is refused.
  if (frame.size() != 3 || frame[0] < '5' || frame[0] > '8' ||
      (frame[1] != 'N' && frame[1] != 'E' && frame[1] != 'O') || (frame[2] != '1' && frame[2] != '2')) {
    error = "--serial " + text + ": the character format '" + frame +
            "' must be data bits 5-8, parity N, E or O, stop bits 1 or 2 (for example 8N1)";
    return std::nullopt;
  }
  setup.DataBits = static_cast<uint8_t>(frame[0] - '0');
  setup.Parity = frame[1];
  setup.StopBits = static_cast<uint8_t>(frame[2] - '0');
  return setup;
}

// Flags may come in any order and repeat. Each port flag appends one TPortSetup, in order, while a
// repeated single-valued flag such as --config keeps its last value.
std::optional<TOptions> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  TOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::string value;
    bool inlineValue = false;
    if (flag.rfind("--", 0) == 0) {
      const size_t eq = flag.find('=');
      if (eq != std::string::npos) {
        value = flag.substr(eq + 1);
        flag = flag.substr(0, eq);
        inlineValue = true;
      }
    }
    // Flags that take no value: one given (--raw=0) would be dropped unseen.
    static const std::pair<const char*, bool TOptions::*> kSwitches[] = {
        {"--help", &TOptions::Help}, {"-h", &TOptions::Help},   {"--version", &TOptions::Version},
        {"--fast", &TOptions::Fast}, {"--raw", &TOptions::Raw}, {"--trace", &TOptions::Trace}};
    const auto which = std::find_if(std::begin(kSwitches), std::end(kSwitches),
                                    [&](const auto& s) { return flag == s.first; });
    // --mqtt-insecure is a bool inside Outlets, not a direct member of TOptions, so the
    // member-pointer table cannot name it.
    bool* const on = which != std::end(kSwitches) ? &(options.*(which->second))
                     : flag == "--mqtt-insecure"   ? &options.Outlets.Mqtt.Insecure
                                                   : nullptr;
    if (on) {
      // An inline value is refused even when it is empty, as in --raw=.
      if (inlineValue) {
        error = flag + " takes no value ('" + args[i] + "'): give the flag to turn it on, leave it out to keep it off";
        return std::nullopt;
      }
      *on = true;
      continue;
    }
    static const char* const kWithValue[] = {"--plugin", "--tcp", "--serial", "--replay", "--config",
                                             "--own-address", "--min-interval", "--duration", "--count",
                                             "--format", "--log-level", "--threads", "--sources",
                                             "--connect-timeout", "--tcp-keepalive"};
    bool known = false;
    // Besides this list, flags accepted by IsOutletFlagWithValue count as known. Anything else,
    // including a stray word without dashes, is an unknown flag.
    for (const char* f : kWithValue) known = known || flag == f;
    known = known || IsOutletFlagWithValue(flag);
    if (!known) {
      error = "unknown flag '" + args[i] + "' (plughost --help lists the flags)";
      return std::nullopt;
    }
    // Without '=' the next argument is the value whatever it looks like: --tcp --fast gives --tcp
    // the value --fast, which ParseTcpSetup then refuses for lack of a colon.
    if (!inlineValue) {
      if (i + 1 >= args.size()) {
        error = flag + " needs a value (plughost --help shows an example)";
        return std::nullopt;
      }
      value = args[++i];
    }
    if (flag == "--plugin") {
      options.Plugin = value;
    } else if (flag == "--config") {
      options.Config = value;
    } else if (flag == "--tcp") {
      auto setup = ParseTcpSetup(value, error);
      if (!setup) return std::nullopt;
      options.Ports.push_back(*setup);
    } else if (flag == "--serial") {
      auto setup = ParseSerialSetup(value, error);
      if (!setup) return std::nullopt;
      options.Ports.push_back(*setup);
    } else if (flag == "--replay") {
      if (value.empty()) {
        error = "--replay needs a file name";
        return std::nullopt;
      }
      TPortSetup setup;
      setup.Kind = TPortKind::Replay;
      setup.Text = value;
      setup.Device = value;
      options.Ports.push_back(setup);
    } else if (flag == "--own-address" || flag == "--min-interval") {
      const auto n = ParseUnsigned(value, 0, 65535);
      if (!n) {
        error = flag + " " + value + ": expected a whole number from 0 to 65535";
        return std::nullopt;
      }
      (flag == "--own-address" ? options.OwnAddress : options.MinInterval) = static_cast<uint32_t>(*n);
    } else if (flag == "--duration") {
      options.Duration = ParseSeconds(value);
      if (!options.Duration) {
        error = "--duration " + value + ": expected a number of seconds above 0, for example --duration 5";
        return std::nullopt;
      }
    } else if (flag == "--connect-timeout") {
      const auto seconds = ParseSeconds(value);
      if (!seconds) {
        error = "--connect-timeout " + value + ": expected a number of seconds above 0, for example --connect-timeout 5";
        return std::nullopt;
      }
      options.ConnectTimeout = *seconds;
    } else if (flag == "--tcp-keepalive") {
      const auto keepAlive = ParseTcpKeepAlive(value, error);
      if (!keepAlive) return std::nullopt;
      options.TcpKeepAlive = *keepAlive;
    } else if (flag == "--count") {
      // Any count from 1 up to the largest uint64_t; 0 is refused.
      options.Count = ParseUnsigned(value, 1, UINT64_MAX);
      if (!options.Count) {
        error = "--count " + value + ": expected a whole number of packets above 0";
        return std::nullopt;
      }
    } else if (flag == "--format") {
      // Names are matched exactly, so JSONL or Csv is refused.
      if (value == "jsonl") options.Format = TFormat::Jsonl;
      else if (value == "csv") options.Format = TFormat::Csv;
      else if (value == "table") options.Format = TFormat::Table;
      else {
        error = "--format " + value + ": expected jsonl, csv or table";
        return std::nullopt;
      }
    } else if (ParseLoopFlag(flag, value, options, error)) {
      if (!error.empty()) return std::nullopt;
    } else if (IsOutletFlagWithValue(flag)) {
      // Whether the value was good is read from error alone.
      ParseOutletFlag(flag, value, options.Outlets, error);
      if (!error.empty()) return std::nullopt;
    } else if (flag == "--log-level") {
      if (value == "error") options.LogLevel = TLogLevel::Error;
      else if (value == "warning") options.LogLevel = TLogLevel::Warning;
      else if (value == "info") options.LogLevel = TLogLevel::Info;
      else {
        error = "--log-level " + value + ": expected error, warning or info";
        return std::nullopt;
      }
    }
  }
  // Help and version return before the checks below, so plughost --help needs neither a port nor
  // --config.
  if (options.Help || options.Version) return options;
  if (options.Ports.empty() && options.Sources.empty()) {
    error = "no port given: name at least one --tcp, --serial or --replay, or a --sources file";
    return std::nullopt;
  }
  // A sources file may name the request file of each of its sources.
  if (options.Config.empty() && options.Sources.empty()) {
    error = "no request configuration given: --config REQUESTS.xml is required";
    return std::nullopt;
  }
  return options;
}

// A raw string literal, so its line breaks and indentation print as written; the messages of
// ParseOptions point the user to it through plughost --help.
const char* HelpText() {
  return R"(plughost - runs the DNP3 plug-in as a master on real ports and prints what it decodes.

Usage:
  plughost [--plugin PATH] (--tcp HOST:PORT | --serial DEVICE[:BAUD[:8N1]] | --replay FILE)...
           --config REQUESTS.xml [--own-address N] [--min-interval MS]
           [--duration SECONDS] [--count PACKETS] [--format jsonl|csv|table]
           [--log-level error|warning|info] [--fast] [--raw] [--trace] [--sources FILE] [--threads N]
           [--connect-timeout SECONDS] [--tcp-keepalive IDLE,INTERVAL,COUNT|off]
           [--mqtt URL ...] [--http [ADDR:]PORT] [--stats-interval SECONDS]

Ports (give one or more; each becomes one data source, numbered from 1 in order):
  --tcp HOST:PORT        TCP client to an outstation; reconnects with back-off when the
                         connection drops. Example: --tcp 192.168.1.20:20000
  --connect-timeout SECONDS
                         how long a TCP connect waits for the outstation to answer
                         (default 5); at start-up a port that does not answer ends the
                         run (exit 1), later the next attempt follows with back-off.
                         Example: --connect-timeout 2
  --tcp-keepalive IDLE,INTERVAL,COUNT|off
                         TCP keep-alive on every TCP port (default 60,10,3): after IDLE
                         seconds without traffic the system probes the outstation every
                         INTERVAL seconds, and COUNT unanswered probes end the connection,
                         which is then opened again with back-off; on Linux data left
                         unacknowledged as long ends it too. A source that only listens
                         thus notices an outstation that vanished without closing the
                         connection. On Windows before 10 the count is the system's (10).
                         off leaves the system's own settings. Example: --tcp-keepalive 30,5,3
  --serial DEVICE[:BAUD[:8N1]]
                         serial device; baud rate (default 9600), data bits 5-8, parity
                         N/E/O, stop bits 1/2. Example: --serial /dev/ttyUSB0:19200:8E1
  --replay FILE          replays the outstation side of a pcap/pcapng capture, or a hex
                         dump (one delivery of hex octets per line), with its timing.
                         Example: --replay traffic.pcap --fast
  --fast                 replay as fast as possible instead of with the capture's timing

  --sources FILE         one data source per line, after those of the flags above:
                         NAME PORT [config=REQUESTS.xml] [own-address=N], where PORT is
                         tcp=HOST:PORT, serial=DEVICE[:BAUD[:8N1]] or replay=FILE; "#"
                         starts a comment. Without config= a source takes --config; a
                         relative file name is taken from the folder of FILE.
                         Example line: meter-7 tcp=10.0.0.7:20000 config=meters.xml own-address=3

Configuration:
  --config REQUESTS.xml  the request list (a MODBUSRTUQUERY element with one child per
                         request); see examples/. Example: --config examples/poll-all.xml
                         Required unless every line of --sources names its own.
  --own-address N        the master's DNP3 address, 0-65535 (default 1).
                         Example: --own-address 3
  --min-interval MS      minimal pause after a decoded response before the next request,
                         0-65535 ms (default 0). Example: --min-interval 200
  --plugin PATH          the plug-in library (default: dnp3.so built beside plughost).
                         Example: --plugin build/release/module/dnp3.so

Running and output:
  --duration SECONDS     stop after this time. Example: --duration 10
  --count PACKETS        stop after this many decoded packets. Example: --count 5
  --format FORMAT        jsonl (default): one JSON object per packet;
                         csv: one line per value after a header line;
                         table: for people, the packet's header values on one line,
                         then one line per point. Example: --format table
  --raw                  print the raw frames of each packet as well (its FULL_DATA_PACKET
                         and DATA_PACKET values), which are left out otherwise
  --trace                every link frame sent and received on stderr, in hex, with
                         the time and the direction: "trace: TIME port N sent 05 64 ..."
                         or "... received ..."
  --log-level LEVEL      lowest kind of log line printed on stderr (default info).
                         Example: --log-level warning
  --threads N            threads that serve the ports, never more than there are ports
                         (default: the number of cores, at most two per plug-in
                         instance); the plug-in's messages and timers run on the
                         main thread.
                         Example: --threads 2
  --version              the versions of plughost and of the plug-in (--plugin names it)
  --help                 this text

Publishing (Linux):
  --mqtt URL             publish to an MQTT broker: mqtt://HOST[:PORT] (1883), or
                         mqtts://HOST[:PORT] (8883) with TLS. Each packet goes as its JSON
                         line to PREFIX/SOURCE/MEMORY, each point's latest value, flags
                         and time (retained) to PREFIX/SOURCE/points/NAME, the statistics
                         to PREFIX/SOURCE/stats. Example: --mqtt mqtt://broker.local:1883
  --mqtt-topic PREFIX    the topics' prefix (default dnp3)
  --mqtt-qos N           0, 1 (default) or 2
  --mqtt-client-id ID    default plughost-HOST-PID
  --mqtt-user NAME       the user name; the password is the first line of
  --mqtt-password-file FILE, else the environment variable PLUGHOST_MQTT_PASSWORD
  --mqtt-ca FILE         the CA certificates that the broker's certificate must verify
                         against (mqtts://); a certificate that does not verify is
                         refused unless --mqtt-insecure is given
  --mqtt-queue N         messages that wait while the broker is away (default 10000);
                         the oldest are dropped beyond that, with a warning
  --http [ADDR:]PORT     serve the live page at / and the statistics at /metrics (the
                         Prometheus text format), read-only; a port alone listens on
                         loopback. Example: --http 8080
  --stats-interval SECONDS
                         how often the statistics go to PREFIX/SOURCE/stats (default 60)

Decoded packets go to stdout, log lines to stderr as "KIND: text".
Exit codes: 0 clean stop (signal, --duration, --count or end of replay), 2 bad usage
or configuration, 1 the plug-in refused to load or a port could not be opened.
)";
}

}  // namespace plughost

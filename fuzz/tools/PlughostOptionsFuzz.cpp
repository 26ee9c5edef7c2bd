// Any command line for plughost: the input's lines are its arguments.
// Checks: a refused command line says why; an accepted one, written out
// again from what was read (every flag with its value as a separate
// argument), reads back to the same options, and each port reads back from
// the text it keeps for messages.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "setup/Options.h"

namespace {

using plughost::TOptions;
using plughost::TPortKind;
using plughost::TPortSetup;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string Number(double value) {
  char text[64];
  // %.17g prints 17 significant digits, enough for a double to read back to the same value; 0.1
  // becomes "0.10000000000000001" rather than "0.1".
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The outlets' flags; every one is written, the defaults too.
void WriteOutlets(const plughost::TOutletOptions& o, std::vector<std::string>& args) {
  auto add = [&](const char* flag, const std::string& value) {
    args.push_back(flag);
    args.push_back(value);
  };
  if (o.Mqtt.On) add("--mqtt", o.Mqtt.Url);
  add("--mqtt-topic", o.Mqtt.Topic);
  add("--mqtt-qos", std::to_string(o.Mqtt.Qos));
  add("--mqtt-queue", std::to_string(o.Mqtt.Queue));
  add("--stats-interval", Number(o.StatsInterval));
  if (!o.Mqtt.ClientId.empty()) add("--mqtt-client-id", o.Mqtt.ClientId);
  if (!o.Mqtt.User.empty()) add("--mqtt-user", o.Mqtt.User);
  if (!o.Mqtt.PasswordFile.empty()) add("--mqtt-password-file", o.Mqtt.PasswordFile);
  if (!o.Mqtt.CaFile.empty()) add("--mqtt-ca", o.Mqtt.CaFile);
  if (o.Mqtt.Insecure) args.push_back("--mqtt-insecure");
  if (o.Http.On) {
    // An address containing ':' is taken as IPv6 and put in brackets so the port after it stays
    // separate: "::1" with port 8080 becomes "[::1]:8080".
    const bool v6 = o.Http.Address.find(':') != std::string::npos;
    add("--http", (v6 ? "[" + o.Http.Address + "]" : o.Http.Address) + ":" + std::to_string(o.Http.Port));
  }
}

// Ports are written in the order they were read, because Same compares them index by index.
std::vector<std::string> Write(const TOptions& o) {
  std::vector<std::string> args;
  auto add = [&](const char* flag, const std::string& value) {
    args.push_back(flag);
    args.push_back(value);
  };
  if (!o.Plugin.empty()) add("--plugin", o.Plugin);
  for (const TPortSetup& p : o.Ports)
    add(p.Kind == TPortKind::Tcp ? "--tcp" : p.Kind == TPortKind::Serial ? "--serial" : "--replay", p.Text);
  if (!o.Config.empty()) add("--config", o.Config);
  if (o.OwnAddress) add("--own-address", std::to_string(*o.OwnAddress));
  if (o.MinInterval) add("--min-interval", std::to_string(*o.MinInterval));
  if (o.Duration) add("--duration", Number(*o.Duration));
  // ConnectTimeout is not optional, so it is written even at its default.
  add("--connect-timeout", Number(o.ConnectTimeout));
  if (o.Count) add("--count", std::to_string(*o.Count));
  static const char* const kFormats[] = {"jsonl", "csv", "table"};
  static const char* const kLevels[] = {"error", "warning", "info"};
  // The Format and LogLevel enumerators must have the values 0 to 2 in the order of these tables,
  // or the written name reads back as another option.
  add("--format", kFormats[static_cast<int>(o.Format)]);
  add("--log-level", kLevels[static_cast<int>(o.LogLevel)]);
  if (o.Threads) add("--threads", std::to_string(*o.Threads));
  if (!o.Sources.empty()) add("--sources", o.Sources);
  if (o.Fast) args.push_back("--fast");
  if (o.Raw) args.push_back("--raw");
  if (o.Help) args.push_back("--help");
  if (o.Version) args.push_back("--version");
  if (o.Trace) args.push_back("--trace");
  WriteOutlets(o.Outlets, args);
  return args;
}

// Compares the fields parsed from a port's text as well as the text, so text that reads back to a
// different host, port or line setting fails.
bool SamePort(const TPortSetup& a, const TPortSetup& b) {
  return a.Kind == b.Kind && a.Text == b.Text && a.Host == b.Host && a.Port == b.Port && a.Device == b.Device &&
         a.Baud == b.Baud && a.DataBits == b.DataBits && a.Parity == b.Parity && a.StopBits == b.StopBits;
}

bool SameOutlets(const plughost::TOutletOptions& a, const plughost::TOutletOptions& b) {
  const auto& m = a.Mqtt;
  const auto& n = b.Mqtt;
  return m.On == n.On && m.Url == n.Url && m.Host == n.Host && m.Port == n.Port && m.Tls == n.Tls &&
         m.CaFile == n.CaFile && m.Insecure == n.Insecure && m.Topic == n.Topic && m.Qos == n.Qos &&
         m.ClientId == n.ClientId && m.User == n.User && m.PasswordFile == n.PasswordFile && m.Queue == n.Queue &&
         a.Http.On == b.Http.On && a.Http.Address == b.Http.Address && a.Http.Port == b.Http.Port &&
         a.StatsInterval == b.StatsInterval;
}

bool Same(const TOptions& a, const TOptions& b) {
  // Ports are checked element by element before the rest, in the same order Write emits them.
  if (a.Ports.size() != b.Ports.size()) return false;
  for (size_t i = 0; i < a.Ports.size(); ++i)
    if (!SamePort(a.Ports[i], b.Ports[i])) return false;
  return a.Plugin == b.Plugin && a.Config == b.Config && a.OwnAddress == b.OwnAddress &&
         a.MinInterval == b.MinInterval && a.Duration == b.Duration && a.Count == b.Count && a.Format == b.Format &&
         a.LogLevel == b.LogLevel && a.Fast == b.Fast && a.Raw == b.Raw && a.Help == b.Help && a.Threads == b.Threads &&
         a.Sources == b.Sources && a.Version == b.Version && a.Trace == b.Trace &&
         a.ConnectTimeout == b.ConnectTimeout && SameOutlets(a.Outlets, b.Outlets);
}

void CheckPortText(const TPortSetup& port) {
  std::string error;
  // A replay port keeps its path as both Device and Text; there is no setup text to parse again.
  if (port.Kind == TPortKind::Replay) {
    Check(port.Device == port.Text && !port.Text.empty());
    return;
  }
  // The parse error text is not used; only whether the setup parses again and matches.
  const auto again = port.Kind == TPortKind::Tcp ? plughost::ParseTcpSetup(port.Text, error)
                                                 : plughost::ParseSerialSetup(port.Text, error);
  Check(again && SamePort(*again, port));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Splits the input at each '\n', every piece one argument with no trimming; the loop runs while
  // start is at most the size, so a trailing newline adds a final empty argument and empty input
  // gives one empty argument. For example, "a\nb\n" (size 4) yields "a" and "b", then at start 4
  // the search finds no '\n', end is clamped to 4, and "" is pushed.
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    args.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::string error;
  // On failure ParseOptions must leave a message in error; the same string is passed again at the
  // second parse, where its contents are not checked.
  const auto options = plughost::ParseOptions(args, error);
  if (!options) {
    Check(!error.empty());
    return 0;
  }
  // Each port's Text is checked on its own before the whole command line is written out and read
  // again.
  for (const TPortSetup& port : options->Ports) CheckPortText(port);
  // Write turns the parsed options back into arguments, so the second parse sees only what the
  // first one kept; any field lost or changed makes Same fail.
  const auto again = plughost::ParseOptions(Write(*options), error);
  Check(again && Same(*options, *again));
  return 0;
}

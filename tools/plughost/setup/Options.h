#pragma once
// The command line of plughost: what to load, which ports to open, where the
// request configuration is, and how to print what comes back.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "setup/OutletOptions.h"

namespace plughost {

enum class TPortKind { Tcp, Serial, Replay };

struct TPortSetup {
  TPortKind Kind = TPortKind::Tcp;
  std::string Text;      // as given on the command line, for messages
  std::string Host;      // Tcp
  uint16_t Port = 0;     // Tcp
  std::string Device;    // Serial: device path; Replay: file path
  uint32_t Baud = 9600;  // Serial
  uint8_t DataBits = 8;
  char Parity = 'N';     // N, E or O
  uint8_t StopBits = 1;
};

// TCP keep-alive on the TCP ports, so that a peer that vanished without a
// word (a half-open connection) ends the connection and the port is opened
// again: after Idle seconds without traffic the system probes every
// Interval seconds, and Count probes without an answer end the connection.
struct TTcpKeepAlive {
  bool On = true;  // off: the system's own settings (usually no probes at all)
  uint32_t IdleS = 60;
  uint32_t IntervalS = 10;
  uint32_t Count = 3;
  bool operator==(const TTcpKeepAlive&) const = default;
};

enum class TFormat { Jsonl, Csv, Table };
enum class TLogLevel { Error = 0, Warning = 1, Info = 2 };

struct TOptions {
  std::string Plugin;  // empty: the library built beside plughost
  std::vector<TPortSetup> Ports;
  std::string Config;
  std::optional<uint32_t> OwnAddress;
  std::optional<uint32_t> MinInterval;
  std::optional<double> Duration;  // seconds
  std::optional<uint64_t> Count;   // packets
  TFormat Format = TFormat::Jsonl;
  TLogLevel LogLevel = TLogLevel::Info;
  bool Fast = false;
  bool Raw = false;  // print the raw frame values too
  bool Trace = false;  // every frame sent and received on stderr
  double ConnectTimeout = 5;  // seconds a TCP connect may wait for an answer
  TTcpKeepAlive TcpKeepAlive;
  bool Help = false;
  bool Version = false;  // --version: print the versions and stop

  // The event loop and the sources file.
  std::optional<size_t> Threads;  // loop threads; default: the number of cores
  std::string Sources;            // --sources FILE: data sources besides the port flags

  TOutletOptions Outlets;  // MQTT, the live page and /metrics
};

// Parses argv[1..]; on a usage error returns nullopt and sets error to one
// line that names the flag and what is wrong with it.
std::optional<TOptions> ParseOptions(const std::vector<std::string>& args, std::string& error);

// Parses the text after --serial: DEVICE[:BAUD[:8N1]].
std::optional<TPortSetup> ParseSerialSetup(const std::string& text, std::string& error);
std::optional<TPortSetup> ParseTcpSetup(const std::string& text, std::string& error);
// Parses the text after --tcp-keepalive: IDLE,INTERVAL,COUNT or off.
std::optional<TTcpKeepAlive> ParseTcpKeepAlive(const std::string& text, std::string& error);

const char* HelpText();

}  // namespace plughost

#pragma once
// A recorded exchange replayed as if an outstation sent it: the TCP or UDP
// payloads of the outstation side of a pcap or pcapng capture, or the lines
// of a hex dump, each one delivery.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plughost {

struct TDelivery {
  int64_t AtMicros = 0;  // since the first delivery
  std::vector<uint8_t> Octets;
};

struct TReplay {
  std::vector<TDelivery> Deliveries;
  // When the first delivery's time counts from, in microseconds since
  // 1970-01-01 UTC: the capture's time stamps. None for a hex dump.
  std::optional<int64_t> StartMicros;
  // Set when the file ended early or holds something unreadable; the
  // deliveries before that point are kept.
  std::string Error;
};

// Reads a capture or a hex dump. Returns false when the file cannot be read
// at all (error says why); a truncated file gives true with Error set.
bool LoadReplay(const std::string& path, TReplay& replay, std::string& error);

// The hex dump form: one delivery per line of hex octets (blanks between
// octets optional); "#" starts a comment; blank lines are skipped.
bool ParseHexDump(const std::string& text, const std::string& path, TReplay& replay, std::string& error);

// The addresses the replay's link frames (those with a good header) are
// sent to: the masters the outstation answered.
std::set<uint16_t> AddressedMasters(const TReplay& replay);

// True when the octets start a link frame sent by an outstation (DIR clear).
bool FromOutstation(const std::vector<uint8_t>& payload, bool& known);

}  // namespace plughost

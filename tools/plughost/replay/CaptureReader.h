#pragma once
// Capture files (pcap and pcapng): the link type of their packets and each
// packet with its time stamp. On Linux libpcap reads them; elsewhere
// ParseCapture does, over the file's octets, and gives the same packets,
// times and link types.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plughost {

// Link types as libpcap on Linux gives them (a file's LINKTYPE_RAW, 101,
// comes as 12).
inline constexpr int kLinkNull = 0;
inline constexpr int kLinkEthernet = 1;
inline constexpr int kLinkRaw = 12;
inline constexpr int kLinkLoop = 108;
inline constexpr int kLinkLinuxCooked = 113;
inline constexpr int kLinkIpv4 = 228;
inline constexpr int kLinkIpv6 = 229;

struct TCapturedPacket {
  int64_t Micros = 0;           // since 1970-01-01 UTC
  uint32_t WireLength = 0;      // octets on the wire; more than Octets holds when cut
  std::vector<uint8_t> Octets;  // as captured
};

struct TCaptureContents {
  int LinkType = -1;
  std::string LinkTypeName;  // the capture library's name of it, when it has one
  std::vector<TCapturedPacket> Packets;
  // Set when the file ends early or is damaged after the packets read
  // ("truncated or damaged at packet N: why").
  std::string Error;
};

// Reads the capture file at path. False when it cannot be read at all
// (error says why); a file that breaks off gives true with contents.Error.
bool ReadCapture(const std::string& path, TCaptureContents& contents, std::string& error);

// The same over the file's octets, without a capture library.
bool ParseCapture(std::span<const uint8_t> file, TCaptureContents& contents, std::string& error);

}  // namespace plughost

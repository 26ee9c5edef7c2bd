/*
 * Turns a replay file into timed deliveries of outstation octets. LoadReplay checks the first four
 * octets. A pcap or pcapng file goes through ReadCapture, TransportPayload cuts each packet down
 * to its TCP or UDP payload and a flow name, and FromOutstation picks the outstation's flows,
 * whose payloads become the deliveries. Any other file is read as text by ParseHexDump, with one
 * delivery per line at time 0.
 */
#include "replay/Replay.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "base/zymOctets.h"
#include "dnp3/link/LinkFrame.h"
#include "replay/CaptureReader.h"
#include "setup/FileText.h"

namespace plughost {

namespace {

struct TCaptured {
  int64_t Micros;
  std::string Flow;  // "source > destination" of one direction
  std::vector<uint8_t> Payload;
};

// The link types TransportPayload reads.
bool KnownLinkType(int linkType) {
  switch (linkType) {
    case kLinkEthernet:
    case kLinkLinuxCooked:
    case kLinkNull:
    case kLinkLoop:
    case kLinkRaw:
    case kLinkIpv4:
    case kLinkIpv6:
      return true;
    default:
      return false;
  }
}

// The transport payload of one captured packet and its direction, or false
// when it is not TCP/UDP over IPv4/IPv6 or carries nothing.
bool TransportPayload(int linkType, const uint8_t* data, size_t size, std::string& flow,
                      std::vector<uint8_t>& payload) {
  // Network-order 16 bits of the packet; every field read is inside the
  // lengths checked before it, and a read past the end gives 0.
  const auto be16 = [packet = std::span<const uint8_t>(data, size)](size_t at) {
    return zym::GetBE16At(packet, at).value_or(0);
  };
  // pos ends on the first octet of the IP header. Where the frame holds no type field, etherType
  // is set from the IP version nibble, so one IPv4/IPv6 path follows.
  size_t pos = 0;
  uint16_t etherType = 0;
  switch (linkType) {
    case kLinkEthernet:
      if (size < 14) return false;
      etherType = be16(12);
      pos = 14;
      // Skips 802.1Q (0x8100) and 802.1ad (0x88A8) tags of 4 octets each while they fit. With one
      // tag the type is read at 16 and IP starts at 18.
      while ((etherType == 0x8100 || etherType == 0x88A8) && pos + 4 <= size) {
        etherType = be16(pos + 2);
        pos += 4;
      }
      break;
    case kLinkLinuxCooked:
      if (size < 16) return false;
      etherType = be16(14);
      pos = 16;
      break;
    case kLinkNull:
    case kLinkLoop:
      // The 4-octet family header is skipped; the IP version nibble after it decides the family,
      // not that header.
      if (size < 5) return false;
      pos = 4;
      etherType = (data[4] >> 4) == 6 ? 0x86DD : 0x0800;
      break;
    case kLinkRaw:
    case kLinkIpv4:
    case kLinkIpv6:
      if (size < 1) return false;
      etherType = (data[0] >> 4) == 6 ? 0x86DD : 0x0800;
      break;
    default:
      return false;
  }
  uint8_t protocol;
  std::string from, to;
  size_t ipEnd;
  char text[64];
  if (etherType == 0x0800) {
    if (pos + 20 > size) return false;
    const size_t ihl = (data[pos] & 0x0F) * 4u;
    // The total length cuts off link padding: a 40-octet IP packet in a 60-octet Ethernet frame
    // gives ipEnd 14 + 40 = 54.
    const size_t total = be16(pos + 2);
    protocol = data[pos + 9];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", data[pos + 12], data[pos + 13], data[pos + 14], data[pos + 15]);
    from = text;
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", data[pos + 16], data[pos + 17], data[pos + 18], data[pos + 19]);
    to = text;
    ipEnd = std::min(size, pos + total);
    pos += ihl;
  } else if (etherType == 0x86DD) {
    if (pos + 40 > size) return false;
    protocol = data[pos + 6];
    for (int k = 0; k < 16; ++k) {
      std::snprintf(text, sizeof text, "%02x", data[pos + 8 + k]);
      from += text;
      std::snprintf(text, sizeof text, "%02x", data[pos + 24 + k]);
      to += text;
    }
    // The payload length excludes the fixed 40-octet header, and the next-header octet itself must
    // name TCP or UDP for the packet to be kept.
    ipEnd = std::min(size, pos + 40 + be16(pos + 4));
    pos += 40;
  } else {
    return false;
  }
  size_t headerSize;
  if (protocol == 6) {
    // The TCP data offset, in 32-bit words, is the high nibble of octet 12; the first 20 octets
    // must lie inside the IP packet before it is read.
    if (pos + 20 > ipEnd) return false;
    headerSize = (data[pos + 12] >> 4) * 4u;
  } else if (protocol == 17) {
    headerSize = 8;
  } else {
    return false;
  }
  if (pos + headerSize > ipEnd) return false;
  flow = from + ":" + std::to_string(be16(pos)) + " > " + to + ":" + std::to_string(be16(pos + 2));
  payload.assign(data + pos + headerSize, data + ipEnd);
  return !payload.empty();
}

// False only when the file cannot be read or its link type is not one TransportPayload reads.
// Damage partway keeps the earlier deliveries and notes it in replay.Error.
bool LoadCapture(const std::string& path, TReplay& replay, std::string& error) {
  TCaptureContents contents;
  std::string why;
  if (!ReadCapture(path, contents, why)) {
    error = "cannot read capture " + path + ": " + why;
    return false;
  }
  const int linkType = contents.LinkType;
  if (!KnownLinkType(linkType)) {
    const std::string& name = contents.LinkTypeName;
    error = "capture " + path + ": link type " + std::to_string(linkType) + (name.empty() ? "" : " (" + name + ")") +
            " is not supported; plughost reads Ethernet, Linux cooked, loopback and raw IP captures";
    return false;
  }
  std::vector<TCaptured> packets;
  int64_t first = -1;
  for (size_t i = 0; i < contents.Packets.size(); ++i) {
    const TCapturedPacket& packet = contents.Packets[i];
    // Stops at the first packet captured shorter than it was on the wire; the packets before it
    // stay.
    if (packet.Octets.size() < packet.WireLength) {
      replay.Error = path + ": packet " + std::to_string(i + 1) + " was cut to " + std::to_string(packet.Octets.size()) +
                     " of " + std::to_string(packet.WireLength) + " octets when captured";
      break;
    }
    TCaptured captured;
    captured.Micros = packet.Micros;
    // The time origin is the file's first packet, taken before TransportPayload, so it holds even
    // when that packet yields no payload.
    if (first < 0) replay.StartMicros = first = captured.Micros;
    captured.Micros -= first;
    if (TransportPayload(linkType, packet.Octets.data(), packet.Octets.size(), captured.Flow, captured.Payload))
      packets.push_back(std::move(captured));
  }
  if (replay.Error.empty() && !contents.Error.empty()) replay.Error = path + ": " + contents.Error;

  // A direction is the outstation's when its first link frame says so.
  std::map<std::string, bool> outstation;
  // Packets are in capture order, so each flow is decided by its earliest payload that holds a
  // link header. An undecided flow tries again with its next packet.
  for (const TCaptured& p : packets) {
    if (outstation.count(p.Flow)) continue;
    bool known = false;
    const bool fromOutstation = FromOutstation(p.Payload, known);
    if (known) outstation[p.Flow] = fromOutstation;
  }
  // operator[] yields false for a flow never decided, so its payloads are dropped like the
  // master's.
  for (TCaptured& p : packets)
    if (outstation[p.Flow]) replay.Deliveries.push_back({p.Micros, std::move(p.Payload)});
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the first four octets big-endian and compares them with the pcap magic in both byte orders
// and both time resolutions, and with the pcapng block type. A missing or shorter file gives false
// and so reaches ReadFileText, which reports why.
bool IsCaptureFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t magic[4] = {};
  in.read(reinterpret_cast<char*>(magic), 4);
  if (in.gcount() != 4) return false;
  const uint32_t be = static_cast<uint32_t>(magic[0]) << 24 | magic[1] << 16 | magic[2] << 8 | magic[3];
  return be == 0xA1B2C3D4 || be == 0xD4C3B2A1 || be == 0xA1B23C4D || be == 0x4D3CB2A1 || be == 0x0A0D0D0A;
}

}  // namespace

std::set<uint16_t> AddressedMasters(const TReplay& replay) {
  std::set<uint16_t> masters;
  for (const TDelivery& d : replay.Deliveries) {
    for (size_t pos = 0;;) {
      const zym::TLinkScan scan = zym::ScanLink(d.Octets, pos);
      if (scan.Kind == zym::TLinkScanKind::None || scan.Kind == zym::TLinkScanKind::NeedMore) break;
      if (scan.Kind == zym::TLinkScanKind::Frame) masters.insert(zym::LinkFrameAt(d.Octets, scan).Dest);
      // Advancing at least two octets keeps the loop moving when a scan reports a length below
      // two.
      pos = scan.Offset + std::max<size_t>(scan.Length, 2);
    }
  }
  return masters;
}

// Takes the first 05 64 pair with two more octets behind it; its third octet is the control octet,
// whose 0x80 bit is DIR. 05 64 0A 44 gives true, 05 64 0A C4 false, and no such pair gives known
// false.
bool FromOutstation(const std::vector<uint8_t>& payload, bool& known) {
  for (size_t i = 0; i + 4 <= payload.size(); ++i) {
    if (payload[i] == 0x05 && payload[i + 1] == 0x64) {
      known = true;
      return (payload[i + 3] & 0x80) == 0;
    }
  }
  known = false;
  return false;
}

// Digits pair into octets across any mix of separators: '05 64,0a' and '05640a' both give 05 64
// 0A. On failure the deliveries of earlier lines stay in replay.
bool ParseHexDump(const std::string& text, const std::string& path, TReplay& replay, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::vector<uint8_t> octets;
    int high = -1;
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == ' ' || c == '\t' || c == '\r' || c == ',' || c == ':') {
        if (high >= 0) {
          error = path + ":" + std::to_string(number) + ": odd number of hex digits before column " + std::to_string(i + 1);
          return false;
        }
        continue;
      }
      const int digit = HexDigit(c);
      if (digit < 0) {
        error = path + ":" + std::to_string(number) + ": '" + PrintableChar(c) + "' at column " +
                std::to_string(i + 1) + " is not a hex digit";
        return false;
      }
      if (high < 0) {
        high = digit;
      } else {
        octets.push_back(static_cast<uint8_t>(high << 4 | digit));
        high = -1;
      }
    }
    if (high >= 0) {
      error = path + ":" + std::to_string(number) + ": odd number of hex digits";
      return false;
    }
    // Lines with no octets left after the comment is cut add nothing, and StartMicros stays unset.
    if (!octets.empty()) replay.Deliveries.push_back({0, std::move(octets)});
  }
  return true;
}

bool LoadReplay(const std::string& path, TReplay& replay, std::string& error) {
  if (IsCaptureFile(path)) return LoadCapture(path, replay, error);
  std::string text, why;
  if (!ReadFileText(path, text, why)) {
    error = "cannot open replay file " + path + ": " + why;
    return false;
  }
  return ParseHexDump(text, path, replay, error);
}

}  // namespace plughost

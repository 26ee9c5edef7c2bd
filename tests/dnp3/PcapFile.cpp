/*
 * Writes and reads classic pcap files whose records are Ethernet frames carrying IPv4 and TCP.
 * WriteTcpPcap wraps each payload with Packet in 54 header octets, adds a 16-octet record header
 * and writes the whole file in one go. ReadTcpPayloads checks the global header, walks the records
 * and hands each one to TcpPayload, which keeps only the TCP data. Sequence numbers and time
 * stamps advance from record to record, while all checksums stay 0.
 */
#include "tests/dnp3/PcapFile.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>

#include "base/zymOctets.h"

namespace zym::test {

namespace {

// Written low octet first; the reader rejects any file whose first four octets do not read back as
// this value.
constexpr uint32_t kPcapMagic = 0xA1B2C3D4;
constexpr uint32_t kLinkTypeEthernet = 1;
constexpr size_t kEthernetHeader = 14;
constexpr size_t kIpv4Header = 20;
constexpr size_t kTcpHeader = 20;
constexpr uint16_t kEtherTypeIpv4 = 0x0800;
constexpr uint8_t kProtocolTcp = 6;

// PutLE appends the low octet first and PutBE the high octet first, each keeping only the given
// number of low octets: PutBE(0x0800, 2) appends 08 00.
void PutLE(TBytes& out, uint32_t value, int octets) {
  for (int i = 0; i < octets; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void PutBE(TBytes& out, uint32_t value, int octets) {
  for (int i = octets - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

TBytes Packet(const TBytes& payload, uint32_t seq, uint16_t dstPort) {
  TBytes p;
  p.insert(p.end(), {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2});  // destination and source MAC
  PutBE(p, kEtherTypeIpv4, 2);
  // IPv4
  p.push_back(0x45);
  p.push_back(0);
  // The IP total length leaves out the Ethernet header: a 10-octet payload gives 50.
  PutBE(p, static_cast<uint32_t>(kIpv4Header + kTcpHeader + payload.size()), 2);
  PutBE(p, 0, 2);       // identification
  PutBE(p, 0x4000, 2);  // don't fragment
  p.push_back(64);
  p.push_back(kProtocolTcp);
  PutBE(p, 0, 2);  // checksum
  p.insert(p.end(), {127, 0, 0, 1, 127, 0, 0, 2});
  // TCP
  PutBE(p, 40000, 2);
  PutBE(p, dstPort, 2);
  PutBE(p, seq, 4);
  PutBE(p, 1, 4);      // acknowledgement
  p.push_back(0x50);   // header length 20
  p.push_back(0x18);   // PSH, ACK
  PutBE(p, 0xFFFF, 2); // window
  PutBE(p, 0, 2);      // checksum
  PutBE(p, 0, 2);      // urgent pointer
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

// The payload of a TCP/IPv4 packet in an Ethernet frame of at least
// kEthernetHeader + kIpv4Header octets; nothing for any other packet.
std::optional<TBytes> TcpPayload(std::span<const uint8_t> packet) {
  // GetBE16At gives an optional, so a frame too short to hold the EtherType compares unequal and
  // is rejected.
  if (GetBE16At(packet, 12) != kEtherTypeIpv4) return std::nullopt;
  const std::span<const uint8_t> ip = packet.subspan(kEthernetHeader);
  // Header lengths count four-octet words: 0x45 gives 20.
  const size_t ipHeader = (ip[0] & 0x0F) * 4u;
  const size_t ipTotal = GetBE16At(ip, 2).value_or(0);
  // The total length, not the captured size, bounds the payload, so any padding after the IP
  // packet is dropped; a total length beyond the capture rejects the packet.
  if (ip[9] != kProtocolTcp || ipTotal > ip.size()) return std::nullopt;
  // The TCP data offset is the high nibble of octet 12 of the TCP header; a packet too short to
  // hold it gives nothing.
  const auto tcpOffset = TOctetReader(ip, ipHeader + 12).U8();
  if (!tcpOffset) return std::nullopt;
  const size_t tcpHeader = (*tcpOffset >> 4) * 4u;
  // With >=, an empty payload is dropped, and so is a total length of 0 from an unreadable field;
  // only non-empty payloads come back.
  if (ipHeader + tcpHeader >= ipTotal) return std::nullopt;
  return TBytes(ip.begin() + ipHeader + tcpHeader, ip.begin() + ipTotal);
}

}  // namespace

void WriteTcpPcap(const std::string& path, const std::vector<TBytes>& payloads, uint16_t dstPort) {
  TBytes file;
  // Global header of 24 octets: magic, version 2.4, time zone, accuracy, a snapshot length of
  // 65535 and the link type.
  PutLE(file, kPcapMagic, 4);
  PutLE(file, 2, 2);
  PutLE(file, 4, 2);
  PutLE(file, 0, 4);  // time zone
  PutLE(file, 0, 4);  // accuracy
  PutLE(file, 65535, 4);
  PutLE(file, kLinkTypeEthernet, 4);
  // Each segment continues the sequence where the previous payload ended: payloads of 5 and 3
  // octets get 1 and 6.
  uint32_t seq = 1;
  // Records are one second apart, starting at second 1.
  uint32_t second = 1;
  for (const TBytes& payload : payloads) {
    const TBytes packet = Packet(payload, seq, dstPort);
    seq += static_cast<uint32_t>(payload.size());
    PutLE(file, second++, 4);
    PutLE(file, 0, 4);
    // The captured and original lengths are equal, since no packet is cut.
    PutLE(file, static_cast<uint32_t>(packet.size()), 4);
    PutLE(file, static_cast<uint32_t>(packet.size()), 4);
    file.insert(file.end(), packet.begin(), packet.end());
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // The stream state is checked after the write, so a file that can't be opened or written raises.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<TBytes> ReadTcpPayloads(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  const TBytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TOctetReader reader(file);
  const auto magic = reader.U32();
  // Skipping the version, time zone, accuracy and snapshot length puts the reader on the link type
  // at octet 20. A file too short for that leaves the link type empty, and the check below fails.
  const auto linkType = reader.Skip(16) ? reader.U32() : std::nullopt;
  if (magic != kPcapMagic || linkType != kLinkTypeEthernet)
    throw std::runtime_error(path + " is not a little-endian Ethernet pcap");
  std::vector<TBytes> payloads;
  // Each record header is 16 octets: two time stamp fields, the captured length and the original
  // length.
  while (reader.Has(16)) {
    reader.Skip(8);  // time stamp
    const uint32_t captured = reader.U32().value_or(0);
    reader.Skip(4);  // original length
    const auto packet = reader.Take(captured);
    // A truncated record, or one shorter than the Ethernet and IPv4 headers, ends the reading.
    // This size check is what keeps TcpPayload's fixed offsets in range.
    if (!packet || captured < kEthernetHeader + kIpv4Header) break;
    if (auto payload = TcpPayload(*packet)) payloads.push_back(std::move(*payload));
  }
  return payloads;
}

}  // namespace zym::test

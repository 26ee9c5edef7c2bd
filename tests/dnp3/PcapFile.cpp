#include "tests/dnp3/PcapFile.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zym::test {

namespace {

constexpr uint32_t kPcapMagic = 0xA1B2C3D4;
constexpr uint32_t kLinkTypeEthernet = 1;
constexpr size_t kEthernetHeader = 14;
constexpr size_t kIpv4Header = 20;
constexpr size_t kTcpHeader = 20;
constexpr uint16_t kEtherTypeIpv4 = 0x0800;
constexpr uint8_t kProtocolTcp = 6;

void PutLE(TBytes& out, uint32_t value, int octets) {
  for (int i = 0; i < octets; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void PutBE(TBytes& out, uint32_t value, int octets) {
  for (int i = octets - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
uint32_t GetLE32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint16_t GetBE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

TBytes Packet(const TBytes& payload, uint32_t seq, uint16_t dstPort) {
  TBytes p;
  p.insert(p.end(), {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2});  // destination and source MAC
  PutBE(p, kEtherTypeIpv4, 2);
  // IPv4
  p.push_back(0x45);
  p.push_back(0);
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

}  // namespace

void WriteTcpPcap(const std::string& path, const std::vector<TBytes>& payloads, uint16_t dstPort) {
  TBytes file;
  PutLE(file, kPcapMagic, 4);
  PutLE(file, 2, 2);
  PutLE(file, 4, 2);
  PutLE(file, 0, 4);  // time zone
  PutLE(file, 0, 4);  // accuracy
  PutLE(file, 65535, 4);
  PutLE(file, kLinkTypeEthernet, 4);
  uint32_t seq = 1;
  uint32_t second = 1;
  for (const TBytes& payload : payloads) {
    const TBytes packet = Packet(payload, seq, dstPort);
    seq += static_cast<uint32_t>(payload.size());
    PutLE(file, second++, 4);
    PutLE(file, 0, 4);
    PutLE(file, static_cast<uint32_t>(packet.size()), 4);
    PutLE(file, static_cast<uint32_t>(packet.size()), 4);
    file.insert(file.end(), packet.begin(), packet.end());
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<TBytes> ReadTcpPayloads(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  const TBytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < 24 || GetLE32(file.data()) != kPcapMagic || GetLE32(&file[20]) != kLinkTypeEthernet)
    throw std::runtime_error(path + " is not a little-endian Ethernet pcap");
  std::vector<TBytes> payloads;
  for (size_t pos = 24; pos + 16 <= file.size();) {
    const size_t captured = GetLE32(&file[pos + 8]);
    const uint8_t* packet = &file[pos + 16];
    pos += 16 + captured;
    if (pos > file.size() || captured < kEthernetHeader + kIpv4Header) break;
    if (GetBE16(packet + 12) != kEtherTypeIpv4) continue;
    const uint8_t* ip = packet + kEthernetHeader;
    const size_t ipHeader = (ip[0] & 0x0F) * 4u;
    const size_t ipTotal = GetBE16(ip + 2);
    if (ip[9] != kProtocolTcp || kEthernetHeader + ipTotal > captured) continue;
    const uint8_t* tcp = ip + ipHeader;
    const size_t tcpHeader = (tcp[12] >> 4) * 4u;
    if (ipHeader + tcpHeader >= ipTotal) continue;
    payloads.emplace_back(tcp + tcpHeader, ip + ipTotal);
  }
  return payloads;
}

}  // namespace zym::test

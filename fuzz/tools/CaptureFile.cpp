/*
 * Builds pcap and pcapng capture files in memory from packets. Encapsulate wraps each payload in
 * TCP or UDP, IPv4 or IPv6 and link headers as the layout asks; Pcap and Pcapng then frame each
 * result as a record after their file header. Both set HeaderEnd after that header and push each
 * record's starting offset to RecordStarts. File structures are written little-endian and network
 * headers big-endian.
 */
#include "CaptureFile.h"

namespace fuzzcapture {

namespace {

// Writes the low `octets` bytes of v, least significant first; PutBE below writes them most
// significant first, so PutBE(out, 0x0800, 2) gives 08 00.
void PutLE(TBytes& out, uint64_t v, size_t octets) {
  for (size_t i = 0; i < octets; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutBE(TBytes& out, uint64_t v, size_t octets) {
  for (size_t i = octets; i-- > 0;) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The link type number a capture file gives for the layout.
uint32_t LinkType(const TLayout& layout) {
  // These are the libpcap link type numbers: 113 Linux cooked, 0 BSD loopback, 101 raw IP and 1
  // Ethernet, which also covers kEthernetVlan because its tag sits inside each frame.
  switch (layout.Link) {
    case kLinuxSll: return 113;
    case kNull: return 0;
    case kRaw: return 101;
    default: return 1;
  }
}

// One captured packet: link header, IP header, TCP or UDP header, payload.
// The outstation sends from port 20000; the master from 40000.
TBytes Encapsulate(const TLayout& layout, const TPacket& p) {
  const uint16_t from = p.FromOutstation ? 20000 : 40000, to = p.FromOutstation ? 40000 : 20000;
  TBytes transport;
  if (layout.Udp) {
    // The UDP length counts its own 8 octets plus the payload; the checksum is left at zero.
    PutBE(transport, from, 2), PutBE(transport, to, 2), PutBE(transport, 8 + p.Payload.size(), 2), PutBE(transport, 0, 2);
  } else {
    PutBE(transport, from, 2), PutBE(transport, to, 2), PutBE(transport, 1, 4), PutBE(transport, 0, 4);
    // 0x50 sets a 20-octet header, 0x18 sets PSH and ACK, the window is 0xFFFF, and the checksum
    // and urgent pointer are zero.
    transport.insert(transport.end(), {0x50, 0x18, 0xFF, 0xFF, 0, 0, 0, 0});
  }
  transport.insert(transport.end(), p.Payload.begin(), p.Payload.end());
  const uint8_t protocol = layout.Udp ? 17 : 6;
  const uint8_t a = p.FromOutstation ? 10 : 1, b = p.FromOutstation ? 1 : 10;
  TBytes ip;
  if (layout.Ipv6) {
    ip.insert(ip.end(), {0x60, 0, 0, 0});
    // The IPv6 payload length counts only the transport octets, whereas the IPv4 total length
    // below adds its 20-octet header.
    PutBE(ip, transport.size(), 2);
    ip.insert(ip.end(), {protocol, 64});
    // Each address is 15 zero octets followed by the host number.
    for (uint8_t host : {a, b}) {
      ip.insert(ip.end(), 15, 0);
      ip.push_back(host);
    }
  } else {
    ip.insert(ip.end(), {0x45, 0});
    PutBE(ip, 20 + transport.size(), 2);
    // Version 4 with a 5-word header and TTL 64, the checksum left at zero, and addresses 10.0.0.a
    // to 10.0.0.b.
    ip.insert(ip.end(), {0, 0, 0, 0, 64, protocol, 0, 0, 10, 0, 0, a, 10, 0, 0, b});
  }
  ip.insert(ip.end(), transport.begin(), transport.end());
  const uint16_t etherType = layout.Ipv6 ? 0x86DD : 0x0800;
  TBytes packet;
  switch (layout.Link) {
    case kEthernet:
    case kEthernetVlan:
      // Twelve zero octets stand for both MAC addresses; a VLAN frame then adds TPID 0x8100 and
      // tag 7 before the EtherType.
      packet.assign(12, 0);
      if (layout.Link == kEthernetVlan) PutBE(packet, 0x8100, 2), PutBE(packet, 7, 2);
      PutBE(packet, etherType, 2);
      break;
    case kLinuxSll:
      packet.assign(14, 0);
      PutBE(packet, etherType, 2);
      break;
    case kNull:
      // The family value is 2 for IPv4 and 24 for IPv6, written little-endian.
      PutLE(packet, layout.Ipv6 ? 24 : 2, 4);
      break;
    default:
      break;
  }
  packet.insert(packet.end(), ip.begin(), ip.end());
  return packet;
}

void PutBlock(TBytes& out, uint32_t type, const TBytes& body) {
  // The body is padded to a multiple of 4, and the length is stored twice and counts type, length
  // and both copies: a 5-octet body pads to 8, giving 20.
  const size_t padded = (body.size() + 3) / 4 * 4;
  PutLE(out, type, 4), PutLE(out, 12 + padded, 4);
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), padded - body.size(), 0);
  PutLE(out, 12 + padded, 4);
}

}  // namespace

TFile Pcap(const TLayout& layout, const std::vector<TPacket>& packets, bool nanoseconds) {
  TFile file;
  // The magic number selects microsecond or nanosecond stamps; the header then gives version 2.4,
  // zero zone and accuracy, and a 262144 snap length.
  PutLE(file.Octets, nanoseconds ? 0xA1B23C4D : 0xA1B2C3D4, 4);
  PutLE(file.Octets, 2, 2), PutLE(file.Octets, 4, 2), PutLE(file.Octets, 0, 4), PutLE(file.Octets, 0, 4);
  PutLE(file.Octets, 262144, 4), PutLE(file.Octets, LinkType(layout), 4);
  file.HeaderEnd = file.Octets.size();
  for (const TPacket& p : packets) {
    const TBytes packet = Encapsulate(layout, p);
    file.RecordStarts.push_back(file.Octets.size());
    PutLE(file.Octets, p.Micros / 1000000, 4);
    PutLE(file.Octets, nanoseconds ? p.Micros % 1000000 * 1000 : p.Micros % 1000000, 4);
    PutLE(file.Octets, packet.size(), 4), PutLE(file.Octets, packet.size(), 4);
    file.Octets.insert(file.Octets.end(), packet.begin(), packet.end());
  }
  return file;
}

TFile Pcapng(const TLayout& layout, const std::vector<TPacket>& packets) {
  TFile file;
  TBytes section;
  // Section header: byte-order magic, version 1.0, and UINT64_MAX as the section length, which
  // leaves that length unspecified.
  PutLE(section, 0x1A2B3C4D, 4), PutLE(section, 1, 2), PutLE(section, 0, 2), PutLE(section, UINT64_MAX, 8);
  PutBlock(file.Octets, 0x0A0D0D0A, section);
  TBytes interface;
  PutLE(interface, LinkType(layout), 2), PutLE(interface, 0, 2), PutLE(interface, 262144, 4);
  PutBlock(file.Octets, 1, interface);
  file.HeaderEnd = file.Octets.size();
  for (const TPacket& p : packets) {
    const TBytes packet = Encapsulate(layout, p);
    TBytes body;
    // Interface 0, then the microsecond stamp split into its high and low 32 bits.
    PutLE(body, 0, 4), PutLE(body, p.Micros >> 32, 4), PutLE(body, p.Micros & 0xFFFFFFFF, 4);
    PutLE(body, packet.size(), 4), PutLE(body, packet.size(), 4);
    body.insert(body.end(), packet.begin(), packet.end());
    file.RecordStarts.push_back(file.Octets.size());
    PutBlock(file.Octets, 6, body);
  }
  return file;
}

}  // namespace fuzzcapture

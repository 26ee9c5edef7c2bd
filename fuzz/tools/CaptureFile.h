#pragma once
// Capture files written from packets, for the replay reader's fuzz target:
// pcap (microsecond or nanosecond stamps) and pcapng, over Ethernet (with
// or without a VLAN tag), Linux cooked capture, BSD loopback or raw IP,
// IPv4 or IPv6, TCP or UDP, and where each packet's record begins.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzcapture {

using TBytes = std::vector<uint8_t>;

// One packet of an outstation (from port 20000) or of its master.
struct TPacket {
  bool FromOutstation = true;
  uint64_t Micros = 0;  // since 1970
  TBytes Payload;
};

enum TLinkKind { kEthernet, kEthernetVlan, kLinuxSll, kNull, kRaw, kLinkKinds };

struct TLayout {
  TLinkKind Link = kEthernet;
  bool Ipv6 = false;
  bool Udp = false;
};

// A capture file and where each packet's record begins.
struct TFile {
  TBytes Octets;
  std::vector<size_t> RecordStarts;
  size_t HeaderEnd = 0;  // where the first record may begin
};

TFile Pcap(const TLayout& layout, const std::vector<TPacket>& packets, bool nanoseconds);
TFile Pcapng(const TLayout& layout, const std::vector<TPacket>& packets);

}  // namespace fuzzcapture

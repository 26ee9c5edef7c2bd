#pragma once
// Minimal classic pcap files of Ethernet/IPv4/TCP packets: enough to hand
// frames to an independent dissector and to read the payloads of captures.
#include <cstdint>
#include <string>
#include <vector>

namespace zym::test {

using TBytes = std::vector<uint8_t>;

// Writes one TCP segment per payload, from port 20000 (the DNP3 port)
// with consistent IP and TCP lengths and sequence numbers. Checksums are 0.
void WriteTcpPcap(const std::string& path, const std::vector<TBytes>& payloads, uint16_t dstPort = 20000);

// The non-empty TCP payloads of an Ethernet capture, in file order.
std::vector<TBytes> ReadTcpPayloads(const std::string& path);

}  // namespace zym::test

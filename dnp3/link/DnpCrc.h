#pragma once
// The CRC of every DNP3 link header and data block, on the receive path for
// every octet that arrives: sixteen octets per step through sixteen tables
// (slicing), built at compile time. Inline, because most calls cover one
// 16-octet block and a call would cost as much as the block. The result
// equals catalogue model 15 with its octets exchanged.
#include <array>
#include <cstddef>
#include <cstdint>

namespace zym {

namespace dnpcrc {
inline constexpr size_t kSlices = 16;
using TSliceTables = std::array<std::array<uint16_t, 256>, kSlices>;
// Table 0 is the octet table of the reflected polynomial; table k carries an
// octet's contribution over k further octets.
extern const TSliceTables kTables;
}  // namespace dnpcrc

// The published CRC-16/DNP of the octets; on the wire it is written low
// octet first.
inline uint16_t DnpCrc(const uint8_t* data, size_t length) {
  const dnpcrc::TSliceTables& t = dnpcrc::kTables;
  uint32_t r = 0;
  for (; length >= dnpcrc::kSlices; length -= dnpcrc::kSlices, data += dnpcrc::kSlices) {
    const uint8_t* p = data;
    const uint32_t v = r ^ (p[0] | static_cast<uint32_t>(p[1]) << 8);
    r = t[15][v & 0xFF] ^ t[14][v >> 8] ^ t[13][p[2]] ^ t[12][p[3]] ^ t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^
        t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^ t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^
        t[1][p[14]] ^ t[0][p[15]];
  }
  while (length-- > 0) r = t[0][(r ^ *data++) & 0xFF] ^ (r >> 8);
  return static_cast<uint16_t>(r ^ 0xFFFF);
}

}  // namespace zym

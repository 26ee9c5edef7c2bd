// The CRC of every DNP3 link header and data block, on the receive path for
// every octet that arrives: sixteen octets per step through sixteen tables
// (slicing), built at compile time. The result equals catalogue model 15
// with its octets exchanged, which the tests hold it to.
#include <array>

#include "dnp3/CrcUtils.h"

namespace zym {

namespace {

constexpr uint16_t kDnpPolyReflected = 0xA6BC;  // 0x3D65 bit-reversed
constexpr size_t kSlices = 16;

using TSliceTables = std::array<std::array<uint16_t, 256>, kSlices>;

constexpr TSliceTables BuildSliceTables() {
  TSliceTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1u) ? kDnpPolyReflected ^ (value >> 1) : value >> 1;
    t[0][i] = static_cast<uint16_t>(value);
  }
  // Table k advances a octet's contribution over k further zero octets.
  for (size_t k = 1; k < kSlices; ++k)
    for (uint32_t i = 0; i < 256; ++i) t[k][i] = static_cast<uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
  return t;
}

constexpr TSliceTables kTables = BuildSliceTables();

}  // namespace

uint16_t DnpCrc(const uint8_t* data, size_t length) {
  uint32_t r = 0;
  while (length >= kSlices) {
    const uint8_t* p = data;
    const uint32_t v = r ^ (p[0] | static_cast<uint32_t>(p[1]) << 8);
    r = kTables[15][v & 0xFF] ^ kTables[14][v >> 8] ^ kTables[13][p[2]] ^ kTables[12][p[3]] ^
        kTables[11][p[4]] ^ kTables[10][p[5]] ^ kTables[9][p[6]] ^ kTables[8][p[7]] ^ kTables[7][p[8]] ^
        kTables[6][p[9]] ^ kTables[5][p[10]] ^ kTables[4][p[11]] ^ kTables[3][p[12]] ^ kTables[2][p[13]] ^
        kTables[1][p[14]] ^ kTables[0][p[15]];
    data += kSlices;
    length -= kSlices;
  }
  while (length-- > 0) r = kTables[0][(r ^ *data++) & 0xFF] ^ (r >> 8);
  return static_cast<uint16_t>(r ^ 0xFFFF);
}

}  // namespace zym

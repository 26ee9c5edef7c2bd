/*
 * Fills the sixteen slicing tables that DnpCrc reads. constinit makes them constant-initialized,
 * so they are already filled before any dynamic initializer in another translation unit can use
 * them.
 */
#include "dnp3/link/DnpCrc.h"

namespace zym::dnpcrc {

namespace {

constexpr uint16_t kPolyReflected = 0xA6BC;  // 0x3D65 bit-reversed

constexpr TSliceTables BuildSliceTables() {
  TSliceTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1u) ? kPolyReflected ^ (value >> 1) : value >> 1;
    t[0][i] = static_cast<uint16_t>(value);
  }
  // Each table feeds the previous entry through one more zero octet: shift right by an octet, then
  // fold its low octet back through table 0.
  for (size_t k = 1; k < kSlices; ++k)
    for (uint32_t i = 0; i < 256; ++i) t[k][i] = static_cast<uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
  return t;
}

}  // namespace

constinit const TSliceTables kTables = BuildSliceTables();

}  // namespace zym::dnpcrc

#include "dnp3/app/UnnamedObjects.h"

namespace zym {

namespace {

struct TUnnamedObject {
  uint16_t ObjVar;
  TUnnamedObjectSize Size;
};

constexpr uint16_t ObjVar(uint8_t group, uint8_t variation) { return static_cast<uint16_t>(group << 8 | variation); }
constexpr TUnnamedObjectSize Octets(uint8_t octets) { return {octets, 0, false}; }
constexpr TUnnamedObjectSize Bits(uint8_t bits) { return {0, bits, false}; }
constexpr TUnnamedObjectSize Length() { return {0, 0, true}; }

// Variation 0 of a "length" entry stands for every variation of its group.
constexpr TUnnamedObject kUnnamedObjects[] = {
    {ObjVar(12, 2), Octets(11)},  // pattern control block
    {ObjVar(12, 3), Bits(1)},     // pattern mask
    {ObjVar(23, 3), Octets(5)},   // frozen delta counter events
    {ObjVar(23, 4), Octets(3)},
    {ObjVar(23, 7), Octets(11)},
    {ObjVar(23, 8), Octets(9)},
    {ObjVar(41, 1), Octets(5)},   // analog output blocks: value and status
    {ObjVar(41, 2), Octets(3)},
    {ObjVar(41, 3), Octets(5)},
    {ObjVar(41, 4), Octets(9)},
    {ObjVar(50, 2), Octets(10)},  // time and interval
    {ObjVar(50, 4), Octets(11)},  // indexed time, interval count and units
    {ObjVar(101, 1), Octets(2)},  // binary-coded decimal integers
    {ObjVar(101, 2), Octets(4)},
    {ObjVar(101, 3), Octets(8)},
    {ObjVar(112, 0), Length()},   // virtual terminal output and events
    {ObjVar(113, 0), Length()},
    {ObjVar(121, 1), Octets(7)},  // security statistics: flag, association, count
    {ObjVar(122, 1), Octets(7)},
    {ObjVar(122, 2), Octets(13)},
};

constexpr unsigned kBitsPerOctet = 8;

}  // namespace

std::optional<TUnnamedObjectSize> UnnamedObjectSize(uint16_t objVar) {
  for (const TUnnamedObject& object : kUnnamedObjects) {
    if (object.ObjVar == objVar) return object.Size;
    if (object.Size.VariationIsLength && object.ObjVar >> 8 == objVar >> 8) return object.Size;
  }
  return std::nullopt;
}

uint64_t UnnamedObjectOctets(const TUnnamedObjectSize& size, uint8_t variation, uint64_t count, unsigned prefixOctets) {
  if (size.Bits != 0) {
    const uint64_t bits = count * size.Bits;
    return (bits + kBitsPerOctet - 1) / kBitsPerOctet + (prefixOctets ? count * prefixOctets : 0);
  }
  const uint64_t octets = size.VariationIsLength ? variation : size.Octets;
  return count * (octets + prefixOctets);
}

}  // namespace zym

#pragma once
// DNP3 objects whose size is fixed but that the catalogue does not name:
// a response that carries one is read past it, and the walk goes on with
// the next object header. An object that is neither here nor in the
// catalogue has no size the master can know, so nothing after it can be
// found.
#include <cstdint>
#include <optional>

namespace zym {

struct TUnnamedObjectSize {
  uint8_t Octets = 0;              // of one point
  uint8_t Bits = 0;                // of one point, for packed objects (Octets is then 0)
  bool VariationIsLength = false;  // the header's variation gives Octets
};

std::optional<TUnnamedObjectSize> UnnamedObjectSize(uint16_t objVar);

// Octets that `count` points of this size take, index prefixes of
// `prefixOctets` each included; packed points share octets.
uint64_t UnnamedObjectOctets(const TUnnamedObjectSize& size, uint8_t variation, uint64_t count,
                             unsigned prefixOctets);

}  // namespace zym

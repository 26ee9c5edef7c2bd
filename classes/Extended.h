#pragma once
// The 10-byte x87 extended float of form streams (vaExtended), converted to
// and from double without relying on the compiler's long double.
#include <array>
#include <cstdint>

namespace zym {

std::array<uint8_t, 10> DoubleToExtended(double value);
double ExtendedToDouble(const uint8_t bytes[10]);  // rounds to the nearest double

}  // namespace zym

/*
 * Converts between double and the 80-bit extended layout: a 64-bit mantissa with an explicit
 * integer bit in bytes 0 to 7, then sign and a 15-bit exponent biased by 16383 in bytes 8 and 9,
 * little-endian.
 */
#include "classes/Extended.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace zym {

std::array<uint8_t, 10> DoubleToExtended(double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const uint16_t sign = (bits >> 63) ? 0x8000 : 0;
  const int exp11 = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t frac = bits & ((uint64_t{1} << 52) - 1);
  uint64_t mantissa = 0;
  int exponent = 0;
  if (exp11 == 0x7FF) {  // infinity or NaN
    exponent = 0x7FFF;
    mantissa = (uint64_t{1} << 63) | (frac << 11);
  } else if (exp11 != 0) {
    // Rebiases from 1023 to 16383 and makes the hidden bit explicit: 1.0 gives exponent 16383 and
    // mantissa 1 << 63.
    exponent = exp11 - 1023 + 16383;
    mantissa = (uint64_t{1} << 63) | (frac << 11);
  } else if (frac != 0) {  // subnormal double: normal in the wider format
    // E.g. the smallest subnormal, frac 1: top 0, mantissa 1 << 63, exponent 16383 - 1074.
    const int top = 63 - std::countl_zero(frac);
    mantissa = frac << (63 - top);
    exponent = top - 1074 + 16383;
  }
  std::array<uint8_t, 10> out{};
  for (int i = 0; i < 8; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(mantissa >> (8 * i));
  const uint16_t se = static_cast<uint16_t>(sign | exponent);
  out[8] = static_cast<uint8_t>(se);
  out[9] = static_cast<uint8_t>(se >> 8);
  return out;
}

double ExtendedToDouble(const uint8_t bytes[10]) {
  uint64_t mantissa = 0;
  for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | bytes[i];
  const uint16_t se = static_cast<uint16_t>(bytes[8] | (bytes[9] << 8));
  const bool negative = (se & 0x8000) != 0;
  const int exponent = se & 0x7FFF;
  double magnitude;
  if (exponent == 0x7FFF) {
    // The shift drops the integer bit: an all-zero fraction is infinity, anything else NaN.
    magnitude = (mantissa << 1) == 0 ? HUGE_VAL : std::nan("");
  } else {
    magnitude = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  }
  return negative ? -magnitude : magnitude;
}

}  // namespace zym

#pragma once
// The CRC catalogue: 44 models addressed by number, computed table-driven
// with one table lookup per octet. DNP3 uses model 15 alone (DnpCrc); the
// others stay available as a general library.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "dnp3/link/DnpCrc.h"

namespace zym {

struct TCRCDesc {
  std::string_view Name;
  uint8_t Width;        // octets, 1 to 4
  uint32_t Poly;
  bool PolyIsNormal;    // reflected models: Poly is bit-reversed before use
  bool Reflected;
  uint32_t Init;        // stored XORed with XorOut
  uint32_t XorOut;
  bool SwapResult;      // octets of the result in reverse order
  std::optional<uint32_t> Check;  // result for kCrcCheckInput, where known
};

inline constexpr int kCrcModelCount = 44;
inline constexpr int kCrc8Sum = 0;
inline constexpr int kCrc8Xor = 1;
inline constexpr int kCrc16Sum = 10;
inline constexpr int kCrc16Dnp = 15;

extern const std::array<TCRCDesc, kCrcModelCount> CrcModels;

// The input every Check value of the catalogue is computed over.
inline constexpr std::string_view kCrcCheckInput = "123456789";

// CRC of `length` octets at `data` with catalogue model `model`. With
// `append` the result is also written behind the data: Width octets, least
// significant first (crc16-sum most significant first); the caller provides
// that room. A model whose Width is not 1 to 4 yields 0xFFFFFFFF.
uint32_t CalcCrc(int model, uint8_t* data, size_t length, bool append);
uint32_t CalcCrc(int model, const uint8_t* data, size_t length);

// The low `width` octets of value in reverse order.
uint32_t ReverseOctets(uint32_t value, unsigned width);

// DnpCrc, the published CRC-16/DNP that every link frame carries, lives in
// dnp3/link/DnpCrc.h: it takes its own, faster path.

}  // namespace zym

/*
 * Computes checksums for the numbered models of CrcModels. CalcCrc sends the two sum models and
 * the XOR model to plain loops, and every other model to TableCrc, which advances the register
 * with one table lookup per octet. A model's 256-entry table is built on its first use, by the
 * left-shifting or the right-shifting builder as its Reflected flag says, and is then kept for the
 * rest of the run. The appending overload computes the same value and then writes it behind the
 * data.
 */
#include "dnp3/link/CrcUtils.h"

#include <mutex>

#include "base/zymExceptions.h"

namespace zym {

namespace {
// Short names that keep each catalogue row on one line.
constexpr bool Y = true;
constexpr bool N = false;
constexpr std::nullopt_t None = std::nullopt;
}  // namespace

// Models 0, 1 and 10 are computed by their own rules and carry no polynomial.
const std::array<TCRCDesc, kCrcModelCount> CrcModels = {{
    {"crc8-sum", 1, 0, N, N, 0, 0, N, None},
    {"crc8-xor", 1, 0, N, N, 0, 0, N, None},
    {"crc8", 1, 0x07, Y, N, 0x00, 0x00, N, 0xF4},
    {"crc8-darc", 1, 0x39, Y, Y, 0x00, 0x00, N, 0x15},
    {"crc8-i-code", 1, 0x1D, Y, N, 0xFD, 0x00, N, 0x7E},
    {"crc8-itu", 1, 0x07, Y, N, 0x55, 0x55, N, 0xA1},
    {"crc8-maxim", 1, 0x31, Y, Y, 0x00, 0x00, N, 0xA1},
    {"crc8-maxim-ff", 1, 0x31, Y, N, 0xFF, 0x00, N, 0xF7},
    {"crc8-rohc", 1, 0x07, Y, Y, 0xFF, 0x00, N, 0xD0},
    {"crc8-wcdma", 1, 0x9B, Y, Y, 0x00, 0x00, N, 0x25},
    {"crc16-sum", 2, 0, N, N, 0, 0, N, None},
    {"crc16", 2, 0x8005, Y, Y, 0x0000, 0x0000, N, 0xBB3D},
    {"crc16-buypass", 2, 0x8005, Y, N, 0x0000, 0x0000, N, 0xFEE8},
    {"crc16-dds-110", 2, 0x8005, Y, N, 0x800D, 0x0000, N, 0x9ECF},
    {"crc16-dect", 2, 0x0589, Y, N, 0x0001, 0x0001, N, 0x007E},
    {"crc16-dnp", 2, 0x3D65, Y, Y, 0xFFFF, 0xFFFF, Y, 0x82EA},
    {"crc16-en-13757", 2, 0x3D65, Y, N, 0xFFFF, 0xFFFF, N, 0xC2B7},
    {"crc16-genibus", 2, 0x1021, Y, N, 0x0000, 0xFFFF, N, 0xD64E},
    {"crc16-maxim", 2, 0x8005, Y, Y, 0xFFFF, 0xFFFF, N, 0x44C2},
    {"crc16-mcrf4xx", 2, 0x1021, Y, Y, 0xFFFF, 0x0000, N, 0x6F91},
    {"crc16-riello", 2, 0x1021, Y, Y, 0x554D, 0x0000, N, 0x63D0},
    {"crc16-t10-dif", 2, 0x8BB7, Y, N, 0x0000, 0x0000, N, 0xD0DB},
    {"crc16-teledisk", 2, 0xA097, Y, N, 0x0000, 0x0000, N, 0x0FB3},
    {"crc16-usb", 2, 0x8005, Y, Y, 0x0000, 0xFFFF, N, 0xB4C8},
    {"crc16-ccitt-1D0F", 2, 0x1021, Y, N, 0x1D0F, 0x0000, N, 0xE5CC},
    {"crc16-ccitt-FFFF", 2, 0x1021, Y, N, 0xFFFF, 0x0000, N, 0x29B1},
    {"x25", 2, 0x1021, Y, Y, 0x0000, 0xFFFF, N, 0x906E},
    {"xmodem", 2, 0x1021, Y, N, 0x0000, 0x0000, N, 0x31C3},
    {"modbus", 2, 0x8005, Y, Y, 0xFFFF, 0x0000, N, 0x4B37},
    {"kermit", 2, 0x8408, N, Y, 0x0000, 0x0000, Y, 0x8921},
    {"kermit-FFFF", 2, 0x8408, N, Y, 0xFFFF, 0x0000, Y, None},
    {"crc24", 3, 0x864CFB, Y, N, 0xB704CE, 0x000000, N, 0x21CF02},
    {"crc24-flexray-a", 3, 0x5D6DCB, Y, N, 0xFEDCBA, 0x000000, N, 0x7979BD},
    {"crc24-flexray-b", 3, 0x5D6DCB, Y, N, 0xABCDEF, 0x000000, N, 0x1F23B8},
    {"crc32", 4, 0x04C11DB7, Y, Y, 0x00000000, 0xFFFFFFFF, N, 0xCBF43926},
    {"crc32-bzip2", 4, 0x04C11DB7, Y, N, 0x00000000, 0xFFFFFFFF, N, 0xFC891918},
    {"crc32c", 4, 0x1EDC6F41, Y, Y, 0x00000000, 0xFFFFFFFF, N, 0xE3069283},
    {"crc32d", 4, 0xA833982B, Y, Y, 0x00000000, 0xFFFFFFFF, N, 0x87315576},
    {"crc32-mpeg", 4, 0x04C11DB7, Y, N, 0xFFFFFFFF, 0x00000000, N, 0x0376E6E7},
    {"posix", 4, 0x04C11DB7, Y, N, 0xFFFFFFFF, 0xFFFFFFFF, N, 0x765E7680},
    {"crc32q", 4, 0x814141AB, Y, N, 0x00000000, 0x00000000, N, 0x3010BF7F},
    {"jamcrc", 4, 0x04C11DB7, Y, Y, 0xFFFFFFFF, 0x00000000, N, 0x340BC6D9},
    {"xfer", 4, 0x000000AF, Y, N, 0x00000000, 0x00000000, N, 0xBD0BE338},
    {"crc32a", 4, 0xEDB88320, N, Y, 0xFFFFFFFF, 0x00000000, N, 0x340BC6D9},
}};

namespace {

using TCrcTable = std::array<uint32_t, 256>;

// A shift by 32 is undefined for a 32-bit value, so a full width gets its mask directly instead of
// (1 << 32) - 1.
uint32_t WidthMask(unsigned bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }

// Mirrors the low `bits` bits: the lowest bit of value comes out highest. Bits above `bits` are
// dropped.
uint32_t ReverseBits(uint32_t value, unsigned bits) {
  uint32_t result = 0;
  for (unsigned i = 0; i < bits; ++i, value >>= 1) result = (result << 1) | (value & 1u);
  return result;
}

// Each entry is the remainder of one octet placed in the register's top octet after eight left
// shifts, with Poly folded in whenever the top bit is set. The mask drops the bits shifted out
// above the width; for width 1 the octet is not shifted at all, since w - 8 is 0.
TCrcTable BuildNormalTable(const TCRCDesc& d) {
  const unsigned w = d.Width * 8u;
  const uint32_t top = 1u << (w - 1);
  TCrcTable table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i << (w - 8);
    for (int bit = 0; bit < 8; ++bit) value = (value & top) ? (value << 1) ^ d.Poly : value << 1;
    table[i] = value & WidthMask(w);
  }
  return table;
}

// Here the octet enters at the low end and the register shifts right, so the polynomial must be
// bit-reversed. Rows with PolyIsNormal N already hold it reversed and are used as written.
TCrcTable BuildReflectedTable(const TCRCDesc& d) {
  const unsigned w = d.Width * 8u;
  const uint32_t poly = d.PolyIsNormal ? ReverseBits(d.Poly, w) : d.Poly;
  TCrcTable table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1u) ? poly ^ (value >> 1) : value >> 1;
    table[i] = value & WidthMask(w);
  }
  return table;
}

// One slot per model, filled on the model's first use. call_once publishes
// a completely built table to every thread that reads the slot afterwards.
struct TCrcTableCache {
  std::array<std::once_flag, kCrcModelCount> built;
  std::array<TCrcTable, kCrcModelCount> tables;
};

// CalcCrc's assert keeps model in range before this indexes the flag and table arrays.
const TCrcTable& TableOf(int model) {
  static TCrcTableCache cache;
  std::call_once(cache.built[model], [model] {
    const TCRCDesc& d = CrcModels[model];
    cache.tables[model] = d.Reflected ? BuildReflectedTable(d) : BuildNormalTable(d);
  });
  return cache.tables[model];
}

// Adds with wrap-around at the mask. For example, octets FF and 02 with mask FF give FF and then
// 01.
uint32_t SumOctets(const uint8_t* data, size_t length, uint32_t mask) {
  uint32_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum = (sum + data[i]) & mask;
  return sum;
}

uint32_t XorOctets(const uint8_t* data, size_t length) {
  uint32_t x = 0;
  for (size_t i = 0; i < length; ++i) x ^= data[i];
  return x;
}

uint32_t TableCrc(int model, const uint8_t* data, size_t length) {
  const TCRCDesc& d = CrcModels[model];
  const TCrcTable& table = TableOf(model);
  const unsigned w = d.Width * 8u;
  const uint32_t mask = WidthMask(w);
  // Init is stored XORed with XorOut, so this recovers the register's true starting value.
  uint32_t r = (d.Init ^ d.XorOut) & mask;
  if (d.Width == 1) {
    // An 8-bit register is one octet, so normal and reflected models share this step and nothing
    // shifts out.
    for (size_t i = 0; i < length; ++i) r = table[(r ^ data[i]) & 0xFF];
  } else if (d.Reflected) {
    for (size_t i = 0; i < length; ++i) r = table[(r ^ data[i]) & 0xFF] ^ (r >> 8);
  } else {
    // The octet leaving at the top picks the entry; the rest shifts up one octet. For width 2,
    // highMask is FF00, so only the old low octet survives, moved to the high place.
    const uint32_t highMask = mask & ~0xFFu;
    for (size_t i = 0; i < length; ++i)
      r = table[((r >> (w - 8)) ^ data[i]) & 0xFF] ^ ((r << 8) & highMask);
  }
  r = (r ^ d.XorOut) & mask;
  // For example, a width-2 result of 1234 becomes 3412.
  if (d.SwapResult) r = ReverseOctets(r, d.Width);
  return r;
}

}  // namespace

// Takes octets from the low end and pushes them in at the bottom, so width 3 turns 123456 into
// 563412. Octets above width are dropped.
uint32_t ReverseOctets(uint32_t value, unsigned width) {
  uint32_t result = 0;
  for (unsigned i = 0; i < width; ++i, value >>= 8) result = (result << 8) | (value & 0xFFu);
  return result;
}

uint32_t CalcCrc(int model, const uint8_t* data, size_t length) {
  ZYM_ASSERT(model >= 0 && model < kCrcModelCount);
  switch (model) {
    case kCrc8Sum: return SumOctets(data, length, 0xFF);
    case kCrc8Xor: return XorOctets(data, length);
    case kCrc16Sum: return SumOctets(data, length, 0xFFFF);
    default: break;
  }
  const uint8_t width = CrcModels[model].Width;
  // This check comes before TableCrc, because TableCrc would size its shifts from the width.
  if (width < 1 || width > 4) return 0xFFFFFFFFu;
  return TableCrc(model, data, length);
}

uint32_t CalcCrc(int model, uint8_t* data, size_t length, bool append) {
  const uint32_t crc = CalcCrc(model, static_cast<const uint8_t*>(data), length);
  const unsigned width = CrcModels[model].Width;
  if (append && width >= 1 && width <= 4) {
    // The loop below writes the lowest octet first. For crc16-sum the octets are swapped
    // beforehand, so 1234 is written as 12 then 34 instead of 34 then 12.
    const uint32_t lowFirst = model == kCrc16Sum ? ReverseOctets(crc, width) : crc;
    for (unsigned i = 0; i < width; ++i) data[length + i] = static_cast<uint8_t>(lowFirst >> (8 * i));
  }
  return crc;
}

}  // namespace zym

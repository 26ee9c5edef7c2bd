/*
 * Checks the CRC catalogue CrcModels and CalcCrc against published check values over
 * kCrcCheckInput. It also covers the plain sum and XOR models and DnpCrc, which must match model
 * 15 with its two octets swapped. Further cases cover the results for no input, writing a result
 * behind the data when the append flag is set, and ReverseOctets. Model numbers index CrcModels
 * directly.
 */
#include "dnp3/link/CrcUtils.h"

#include <gtest/gtest.h>

#include <vector>

namespace zym {
namespace {

// A vector copy, so the append test can grow it behind the check input.
std::vector<uint8_t> CheckInput() { return {kCrcCheckInput.begin(), kCrcCheckInput.end()}; }

// One catalogue entry: its index in CrcModels, the name it must carry and its expected result.
struct TCheckCase {
  int Model;
  const char* Name;
  uint32_t Check;
};

// The published check values, as the catalogue stores them (results after
// the octet swap where the model swaps).
const TCheckCase kChecks[] = {
    {2, "crc8", 0xF4},                  {3, "crc8-darc", 0x15},
    {4, "crc8-i-code", 0x7E},           {5, "crc8-itu", 0xA1},
    {6, "crc8-maxim", 0xA1},            {7, "crc8-maxim-ff", 0xF7},
    {8, "crc8-rohc", 0xD0},             {9, "crc8-wcdma", 0x25},
    {11, "crc16", 0xBB3D},              {12, "crc16-buypass", 0xFEE8},
    {13, "crc16-dds-110", 0x9ECF},      {14, "crc16-dect", 0x007E},
    {15, "crc16-dnp", 0x82EA},          {16, "crc16-en-13757", 0xC2B7},
    {17, "crc16-genibus", 0xD64E},      {18, "crc16-maxim", 0x44C2},
    {19, "crc16-mcrf4xx", 0x6F91},      {20, "crc16-riello", 0x63D0},
    {21, "crc16-t10-dif", 0xD0DB},      {22, "crc16-teledisk", 0x0FB3},
    {23, "crc16-usb", 0xB4C8},          {24, "crc16-ccitt-1D0F", 0xE5CC},
    {25, "crc16-ccitt-FFFF", 0x29B1},   {26, "x25", 0x906E},
    {27, "xmodem", 0x31C3},             {28, "modbus", 0x4B37},
    {29, "kermit", 0x8921},             {31, "crc24", 0x21CF02},
    {32, "crc24-flexray-a", 0x7979BD},  {33, "crc24-flexray-b", 0x1F23B8},
    {34, "crc32", 0xCBF43926},          {35, "crc32-bzip2", 0xFC891918},
    {36, "crc32c", 0xE3069283},         {37, "crc32d", 0x87315576},
    {38, "crc32-mpeg", 0x0376E6E7},     {39, "posix", 0x765E7680},
    {40, "crc32q", 0x3010BF7F},         {41, "jamcrc", 0x340BC6D9},
    {42, "xfer", 0xBD0BE338},           {43, "crc32a", 0x340BC6D9},
};

TEST(CrcUtils, EveryModelReproducesItsCheckValue) {
  for (const TCheckCase& c : kChecks) {
    SCOPED_TRACE(c.Name);
    // Both the stored name and the stored Check value must agree with the table, not only the
    // computed result.
    EXPECT_EQ(CrcModels[c.Model].Name, c.Name);
    EXPECT_EQ(CrcModels[c.Model].Check, c.Check);
    std::vector<uint8_t> input = CheckInput();
    // The append flag is false, so the result is only returned and the input vector stays
    // untouched.
    EXPECT_EQ(CalcCrc(c.Model, input.data(), input.size(), false), c.Check);
  }
}

TEST(CrcUtils, SimpleSumsAndXor) {
  // The 8-bit sum keeps the low octet 0xDD, and the 16-bit sum keeps 0x01DD. XOR over '1'..'9'
  // folds to 0x31.
  const std::vector<uint8_t> input = CheckInput();  // '1'..'9' = 0x31..0x39, sum 0x1DD
  EXPECT_EQ(CalcCrc(kCrc8Sum, input.data(), input.size()), 0xDDu);
  EXPECT_EQ(CalcCrc(kCrc8Xor, input.data(), input.size()), 0x31u);
  EXPECT_EQ(CalcCrc(kCrc16Sum, input.data(), input.size()), 0x01DDu);
  const std::vector<uint8_t> many(300, 0xFF);  // 300 * 255 = 76500 wraps at 16 bits
  // The 16-bit sum wraps modulo 65536, so 76500 becomes 10964.
  EXPECT_EQ(CalcCrc(kCrc16Sum, many.data(), many.size()), 76500u % 65536u);
}

TEST(CrcUtils, DnpCrcIsThePublishedCrc16Dnp) {
  // A ten-octet header without its CRC: DnpCrc gives 0x21E9, which LinkFrameTest shows written as
  // E9 21 behind the header.
  const std::vector<uint8_t> header = {0x05, 0x64, 0x05, 0xC0, 0x01, 0x00, 0x00, 0x04};
  EXPECT_EQ(DnpCrc(header.data(), header.size()), 0x21E9);
  const std::vector<uint8_t> input = CheckInput();
  EXPECT_EQ(CalcCrc(kCrc16Dnp, input.data(), input.size()), 0x82EAu);
  // DnpCrc returns the octets in the reverse order of model 15's result, 0xEA82 against 0x82EA.
  EXPECT_EQ(DnpCrc(input.data(), input.size()), 0xEA82);
}

// DnpCrc takes sixteen octets per step; at every length and alignment it
// must agree with the catalogue's model 15, octet by octet.
TEST(CrcUtils, DnpCrcAgreesWithModel15AtEveryLength) {
  std::vector<uint8_t> data(300);
  uint32_t x = 12345;
  // A fixed linear congruential sequence keeps bits 16 to 23 of each step, so every run sees the
  // same pseudo-random data.
  for (uint8_t& b : data) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  // Offsets 0 to 2 move the start off alignment. Lengths run from 0 to the end, covering every
  // partial sixteen-octet step.
  for (size_t offset = 0; offset < 3; ++offset)
    for (size_t length = 0; length + offset <= data.size(); ++length) {
      const uint8_t* p = data.data() + offset;
      // ASSERT stops at the first disagreement rather than reporting thousands of them.
      ASSERT_EQ(DnpCrc(p, length), ReverseOctets(CalcCrc(kCrc16Dnp, p, length), 2)) << offset << "/" << length;
    }
}

TEST(CrcUtils, NoOctetsGiveTheStartValue) {
  EXPECT_EQ(CalcCrc(kCrc16Dnp, nullptr, 0), 0xFFFFu);  // register 0, XOR 0xFFFF, swapped
  EXPECT_EQ(CalcCrc(34, nullptr, 0), 0x00000000u);    // crc32: 0xFFFFFFFF XOR 0xFFFFFFFF
  EXPECT_EQ(CalcCrc(38, nullptr, 0), 0xFFFFFFFFu);    // crc32-mpeg keeps its start value
}

TEST(CrcUtils, AppendWritesTheResultBehindTheData) {
  struct TCase {
    int Model;
    std::vector<uint8_t> Appended;
  };
  // Each case lists the octets expected behind the data. Reflected models write the low octet
  // first, the 16-bit sum writes the high octet first, and a one-octet model writes its single
  // octet.
  const TCase cases[] = {
      {kCrc16Dnp, {0xEA, 0x82}},             // low octet of 0x82EA first
      {34, {0x26, 0x39, 0xF4, 0xCB}},        // crc32 0xCBF43926
      {31, {0x02, 0xCF, 0x21}},              // crc24 0x21CF02
      {kCrc16Sum, {0x01, 0xDD}},             // the sum is written high octet first
      {2, {0xF4}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(CrcModels[c.Model].Name);
    std::vector<uint8_t> buffer = CheckInput();
    // One extra 0xAA octet past the result's room shows whether anything is written beyond it.
    buffer.resize(buffer.size() + c.Appended.size() + 1, 0xAA);
    // Only the check input's length is covered, so the result goes into the octets that follow it.
    CalcCrc(c.Model, buffer.data(), kCrcCheckInput.size(), true);
    const std::vector<uint8_t> tail(buffer.begin() + kCrcCheckInput.size(), buffer.end());
    std::vector<uint8_t> expected = c.Appended;
    expected.push_back(0xAA);  // nothing written past the result
    EXPECT_EQ(tail, expected);
  }
}

TEST(CrcUtils, ReverseOctets) {
  // Reverses the order of the low n octets of the value.
  EXPECT_EQ(ReverseOctets(0x82EA, 2), 0xEA82u);
  EXPECT_EQ(ReverseOctets(0x21CF02, 3), 0x02CF21u);
  EXPECT_EQ(ReverseOctets(0x12345678, 4), 0x78563412u);
}

}  // namespace
}  // namespace zym

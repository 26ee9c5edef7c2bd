#include "platform/posix/CodePageGaps.h"

namespace zym {
namespace {

// The octets above 0x9F that a code page leaves undefined, with what the
// system's table gives for them. Windows-1255 0xCA is a Hebrew point the
// system's table has and iconv's does not.
struct Gap {
  uint16_t codePage;
  uint8_t octet;
  char16_t unit;
};
constexpr Gap kGaps[] = {
    {874, 0xDB, 0xF8C1},  {874, 0xDC, 0xF8C2},  {874, 0xDD, 0xF8C3},  {874, 0xDE, 0xF8C4},
    {874, 0xFC, 0xF8C5},  {874, 0xFD, 0xF8C6},  {874, 0xFE, 0xF8C7},  {874, 0xFF, 0xF8C8},
    {1253, 0xAA, 0xF8F9}, {1253, 0xD2, 0xF8FA}, {1253, 0xFF, 0xF8FB},
    {1255, 0xCA, 0x05BA}, {1255, 0xD9, 0xF88D}, {1255, 0xDA, 0xF88E}, {1255, 0xDB, 0xF88F},
    {1255, 0xDC, 0xF890}, {1255, 0xDD, 0xF891}, {1255, 0xDE, 0xF892}, {1255, 0xDF, 0xF893},
    {1255, 0xFB, 0xF894}, {1255, 0xFC, 0xF895}, {1255, 0xFF, 0xF896},
    {1257, 0xA1, 0xF8FC}, {1257, 0xA5, 0xF8FD},
};

}  // namespace

bool IsSingleByteCodePage(uint32_t codePage) { return codePage == 874 || (codePage >= 1250 && codePage <= 1258); }

char16_t UndefinedOctetToWide(uint32_t codePage, uint8_t octet) {
  if (octet >= 0x80 && octet <= 0x9F) return octet;
  for (const Gap& gap : kGaps)
    if (gap.codePage == codePage && gap.octet == octet) return gap.unit;
  return u'\uFFFD';
}

}  // namespace zym

#pragma once
// What Windows gives for the octets that a single-byte code page leaves
// undefined, so that text in such a code page reads the same on POSIX as
// the system's converter reads it there.
#include <cstdint>

namespace zym {

// True for the single-byte Windows code pages (874, 1250..1258).
bool IsSingleByteCodePage(uint32_t codePage);

// The UTF-16 unit Windows decodes Octet to when CodePage, a single-byte code
// page, defines no character for it: an octet from 0x80 to 0x9F becomes the
// control of the same number (windows-1251 0x98 is U+0098), the few others a
// private-use character of the system's table (windows-1253 0xAA is U+F8F9).
char16_t UndefinedOctetToWide(uint32_t codePage, uint8_t octet);

}  // namespace zym

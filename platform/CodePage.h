#pragma once
// 8-bit text in a named code page (language files may be written in any of
// the Windows code pages), and the thread's locale number, which a language
// file may change for the thread that reads it.
#include <cstdint>
#include <string>
#include <string_view>

namespace zym {

// The code page of 8-bit text inside the plug-in (see AnsiText.h).
uint32_t SystemCodePage();

// Decodes text written in the given Windows code page number (1250..1258,
// 874, 932, 936, 949, 950, 1361) as Windows does: an octet that a
// single-byte code page leaves undefined becomes what the system's table
// gives for it (windows-1251 0x98 is U+0098) on every system. Bytes that
// start no character of a multi-byte code page become U+FFFD on POSIX and
// the code page's default character on Windows. A code page this platform
// cannot convert decodes as the system code page.
std::u16string CodePageToWide(uint32_t codePage, std::string_view text);

// The calling thread's locale as a Windows locale number (1033 en-US, 1031
// de-DE). POSIX keeps it per thread for the plug-in's own use; it starts as
// 1033 on every thread.
uint32_t GetThreadLocale();
// False, changing nothing, for 0.
bool SetThreadLocale(uint32_t locale);

}  // namespace zym

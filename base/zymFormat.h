#pragma once
// printf-style formatting as the plug-in's messages use it: %x and %X both
// give upper-case hexadecimal digits.
#include <string>

namespace zym {

// The C99 directives (%zu, %lld) on every target: MinGW builds use the C99
// printf family (__USE_MINGW_ANSI_STDIO), which gnu_printf describes there.
std::string Format(const char* fmt, ...)
#if defined(__MINGW32__)
    __attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace zym

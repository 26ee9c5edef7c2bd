#pragma once
// printf-style formatting as the plug-in's messages use it: %x and %X both
// give upper-case hexadecimal digits.
#include <string>

namespace zym {

std::string Format(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace zym

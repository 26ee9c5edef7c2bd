/*
 * Formats printf-style text into a std::string by measuring first and then writing, after turning
 * each %x into %X; AssertionFailed uses it to build the message it throws.
 */
#include "base/zymFormat.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/zymExceptions.h"

namespace zym {

namespace {
// Every x conversion becomes X; "%%" stays as it is.
std::string UpperHexDirectives(const char* fmt) {
  std::string out(fmt);
  bool inDirective = false;
  for (char& c : out) {
    if (!inDirective) {
      inDirective = c == '%';
      continue;
    }
    if (c == '%') { inDirective = false; continue; }
    // Only a conversion letter ends a directive, so flags, width and length modifiers pass
    // through: %08lx becomes %08lX.
    if (std::strchr("diouxXeEfFgGaAcspn", c) != nullptr) {
      if (c == 'x') c = 'X';
      inDirective = false;
    }
  }
  return out;
}
}  // namespace

std::string Format(const char* fmt, ...) {
  const std::string f = UpperHexDirectives(fmt);
  va_list args;
  va_start(args, fmt);
  va_list again;
  // The measuring call consumes args, so the second call needs this copy.
  va_copy(again, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::vsnprintf(nullptr, 0, f.c_str(), args);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // Size plus one counts the NUL that std::string keeps past size().
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, f.c_str(), again);
#pragma GCC diagnostic pop
  va_end(again);
  va_end(args);
  return out;
}

[[noreturn]] void AssertionFailed(const char* message, const char* file, int line) {
  const char* base = std::strrchr(file, '/');
  throw EAssertionFailed(Format("%s (%s, line %d)", message, base ? base + 1 : file, line));
}

}  // namespace zym

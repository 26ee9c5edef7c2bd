#pragma once
// File, object and resource names for the W functions of the system: the
// plug-in's 8-bit text (the process code page) as wchar_t text and back.
#include <string>
#include <string_view>

#include "platform/AnsiText.h"

namespace zym::win32 {

inline std::wstring WideName(std::string_view ansi) {
  const std::u16string wide = AnsiToWide(ansi);
  return std::wstring(wide.begin(), wide.end());
}

inline std::string AnsiName(std::wstring_view wide) {
  return WideToAnsi(std::u16string(wide.begin(), wide.end()));
}

}  // namespace zym::win32

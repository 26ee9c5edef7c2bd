// Code pages and the thread locale on Windows: the system's own.
#include "platform/CodePage.h"

#include <windows.h>

#include "platform/AnsiText.h"

namespace zym {

uint32_t SystemCodePage() { return ::GetACP(); }

std::u16string CodePageToWide(uint32_t codePage, std::string_view text) {
  if (text.empty()) return {};
  if (!::IsValidCodePage(codePage) || text.size() > 0x7FFFFFFF) return AnsiToWide(text);
  // Without MB_ERR_INVALID_CHARS an octet that the code page leaves
  // undefined becomes what the system's table gives for it (the POSIX side
  // gives the same for single-byte code pages).
  const int length = static_cast<int>(text.size());
  const int needed = ::MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
  if (needed <= 0) return AnsiToWide(text);
  std::u16string out(static_cast<size_t>(needed), u'\0');
  ::MultiByteToWideChar(codePage, 0, text.data(), length, reinterpret_cast<wchar_t*>(out.data()), needed);
  return out;
}

uint32_t GetThreadLocale() { return ::GetThreadLocale(); }

bool SetThreadLocale(uint32_t locale) { return locale != 0 && ::SetThreadLocale(locale); }

}  // namespace zym

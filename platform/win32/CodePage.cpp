// Code pages and the thread locale on Windows: the system's own.
#include "platform/CodePage.h"

#include <windows.h>

#include "platform/AnsiText.h"

namespace zym {

uint32_t SystemCodePage() { return ::GetACP(); }

std::u16string CodePageToWide(uint32_t codePage, std::string_view text) {
  if (text.empty()) return {};
  if (!::IsValidCodePage(codePage) || text.size() > 0x7FFFFFFF) return AnsiToWide(text);
  // Without MB_ERR_INVALID_CHARS a byte that is invalid in the code page
  // becomes U+FFFD (or the code page's own default character).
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

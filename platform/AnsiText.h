#pragma once
// The process ANSI code page: 8-bit text inside the plug-in is in this code
// page. On POSIX it is Windows-1252; on Windows it is the system's own.
#include <array>
#include <string>
#include <string_view>

namespace zym {

namespace ansi_detail {
// The lower-case octet of every octet of the code page.
extern const std::array<unsigned char, 256> kLower;
}  // namespace ansi_detail

// Lower-cases every character the way the code page's own lower-casing does
// (CharLowerBuff): A-Z and the accented capitals of the code page.
inline char AnsiLowerChar(char c) {
  return static_cast<char>(ansi_detail::kLower[static_cast<unsigned char>(c)]);
}
std::string AnsiLowerCase(std::string_view text);

// Whether every octet is below 0x80.
bool IsAscii(std::string_view text);
// Out becomes text with A-Z lower-cased and every other octet kept, in the
// room out already has: the code page's lower-casing of ASCII text, and the
// UTF-8 of it.
void AssignAsciiLowerCase(std::string& out, std::string_view text);

// Conversions between the code page and UTF-16. Characters that the code page
// cannot hold become '?'.
std::u16string AnsiToWide(std::string_view text);
// The same into out, which holds text.size() characters.
void AnsiToWideInto(std::string_view text, char16_t* out);
std::string WideToAnsi(std::u16string_view text);
// The octet of one UTF-16 code unit; '?' where the code page has none.
char WideToAnsiChar(char16_t c);

// Conversions between UTF-16 and UTF-8. Unpaired surrogates and invalid UTF-8
// sequences become U+FFFD.
std::string WideToUtf8(std::u16string_view text);
std::u16string Utf8ToWide(std::string_view text);

// The UTF-8 of text appended to out, in the room out already has: for a
// writer that turns many short texts into UTF-8 one after another. ASCII
// text is copied as it is.
void AppendAnsiAsUtf8(std::string& out, std::string_view text);
void AppendWideAsUtf8(std::string& out, std::u16string_view text);

inline std::string AnsiToUtf8(std::string_view text) {
  std::string out;
  AppendAnsiAsUtf8(out, text);
  return out;
}
inline std::string Utf8ToAnsi(std::string_view text) { return WideToAnsi(Utf8ToWide(text)); }

}  // namespace zym

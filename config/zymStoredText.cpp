#include "config/zymStoredText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/zymFormat.h"
#include "platform/AnsiText.h"

namespace zym {

namespace {

bool InSafeSet(uint8_t b) { return b >= 32 && b <= 127 && b != '%' && b != '+'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Strict UTF-8: overlong forms, surrogates and code points above U+10FFFF
// are refused, since decoding would turn them into replacement characters.
bool IsValidUtf8(std::string_view s) { return WideToUtf8(Utf8ToWide(s)) == s; }

// "%%", "%" with two hex digits and "+" undone; every other byte kept.
std::string Unescape(std::string_view stored) {
  std::string out;
  out.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    char c = stored[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 1 < stored.size() && stored[i + 1] == '%') {
      out.push_back('%');
      ++i;
    } else if (c == '%' && i + 2 < stored.size() && HexValue(stored[i + 1]) >= 0 && HexValue(stored[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(stored[i + 1]) * 16 + HexValue(stored[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string EncodeStoredText(std::string_view text) {
  std::string utf8 = AnsiToUtf8(text);
  std::string out;
  out.reserve(utf8.size());
  bool leading = true;
  for (size_t i = 0; i < utf8.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(utf8[i]);
    if (b != ' ') leading = false;
    if (b == ' ') {
      // A blank that ends the text is kept as "+" too: INI files drop trailing blanks.
      const bool last = i + 1 == utf8.size();
      const bool nextIsBlank = !last && utf8[i + 1] == ' ';
      out.push_back(leading || nextIsBlank || last ? '+' : ' ');
    } else if (InSafeSet(b)) {
      out.push_back(static_cast<char>(b));
    } else if (b == '%') {
      out.append("%%");
    } else {
      out.append(Format("%%%02X", b));
    }
  }
  return out;
}

std::string DecodeStoredText(std::string_view stored) {
  std::string bytes = Unescape(stored);
  for (char c : stored)
    if (static_cast<uint8_t>(c) > 127) return bytes;
  if (!IsValidUtf8(bytes)) return bytes;
  std::string ansi = Utf8ToAnsi(bytes);
  return ansi.empty() ? bytes : ansi;
}

std::string FloatToSettingsText(double value) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15G", value);
  // "1E+20" -> "1E20", "1.5E-07" -> "1.5E-7": the exponent without sign
  // padding, as the general number format writes it.
  std::string s(buf);
  size_t e = s.find('E');
  if (e == std::string::npos) return s;
  std::string mantissa = s.substr(0, e), exponent = s.substr(e + 1);
  bool negative = !exponent.empty() && exponent[0] == '-';
  size_t digits = exponent.find_first_not_of("+-0");
  return mantissa + "E" + (negative ? "-" : "") + (digits == std::string::npos ? "0" : exponent.substr(digits));
}

double SettingsTextToFloat(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == ',') c = '.';
  double value = 0;
  const char* begin = s.data();
  if (!s.empty() && s[0] == '+') ++begin;
  auto [end, ec] = std::from_chars(begin, s.data() + s.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return 0;
  return value;
}

int32_t SettingsTextToInt(std::string_view text) {
  bool negative = !text.empty() && text[0] == '-';
  std::string_view digits = (negative || (!text.empty() && text[0] == '+')) ? text.substr(1) : text;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  if (digits.empty() || digits[0] == '-' || digits[0] == '+') return 0;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  if (negative) value = -value;
  // Hexadecimal texts name the 32 bits, so "0xFFFFFFFF" is -1.
  if (base == 16 && !negative && value <= 0xFFFFFFFFLL) return static_cast<int32_t>(static_cast<uint32_t>(value));
  if (value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace zym

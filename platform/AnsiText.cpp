#include "platform/AnsiText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace zym {
namespace {

// Windows-1252 positions 0x80..0x9F; 0 marks the five unassigned positions,
// which map to the C1 control of the same number as the system does.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t ByteToWide(unsigned char b) {
  if (b >= 0x80 && b < 0xA0) return kHighControls[b - 0x80];
  return b;
}

bool WideToByte(char16_t w, unsigned char& out) {
  if (w < 0x80 || (w >= 0xA0 && w <= 0xFF)) {
    out = static_cast<unsigned char>(w);
    return true;
  }
  for (unsigned i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == w) {
      out = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  }
  return false;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

}  // namespace

namespace {

// A-Z, the accented capitals 0xC0..0xDE but the multiplication sign, and the
// four capitals among the positions 0x80..0x9F.
constexpr unsigned char LowerOf(unsigned b) {
  if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) return static_cast<unsigned char>(b + 0x20);
  switch (b) {
    case 0x8A: return 0x9A;  // S caron
    case 0x8C: return 0x9C;  // OE
    case 0x8E: return 0x9E;  // Z caron
    case 0x9F: return 0xFF;  // Y diaeresis
    default: return static_cast<unsigned char>(b);
  }
}

constexpr std::array<unsigned char, 256> LowerTable() {
  std::array<unsigned char, 256> table{};
  for (unsigned b = 0; b < table.size(); ++b) table[b] = LowerOf(b);
  return table;
}

}  // namespace

namespace ansi_detail {
constexpr std::array<unsigned char, 256> kLower = LowerTable();
}  // namespace ansi_detail

std::string AnsiLowerCase(std::string_view text) {
  std::string out(text);
  // Through a plain pointer: a store through the string itself could change
  // its own data pointer as far as the compiler knows.
  char* const first = out.data();
  std::transform(first, first + out.size(), first, AnsiLowerChar);
  return out;
}

// Names pass through both once per value of every packet: they take eight
// octets at a time, as 64-bit words, and the rest one by one.
namespace {
constexpr uint64_t kEveryOctet = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

uint64_t WordAt(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// A-Z lower-cased in every octet of w; octets of 0x80 and above are kept.
uint64_t LowerAsciiWord(uint64_t w) {
  const uint64_t low7 = w & ~kHighBits;
  const uint64_t atLeastA = low7 + (0x80 - 'A') * kEveryOctet;  // high bit set where >= 'A'
  const uint64_t aboveZ = low7 + (0x7F - 'Z') * kEveryOctet;     // high bit set where > 'Z'
  const uint64_t upper = atLeastA & ~aboveZ & ~w & kHighBits;
  return w | (upper >> 2);  // 0x80 >> 2 is the 0x20 between the cases
}
}  // namespace

bool IsAscii(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  uint64_t any = 0;
  for (; n >= 8; p += 8, n -= 8) any |= WordAt(p);
  for (; n > 0; ++p, --n) any |= static_cast<unsigned char>(*p);
  return (any & kHighBits) == 0;
}

void AssignAsciiLowerCase(std::string& out, std::string_view text) {
  out.resize(text.size());
  char* to = out.data();
  const char* from = text.data();
  size_t n = text.size();
  for (; n >= 8; from += 8, to += 8, n -= 8) {
    const uint64_t w = LowerAsciiWord(WordAt(from));
    std::memcpy(to, &w, sizeof w);
  }
  for (; n > 0; ++from, ++to, --n) {
    const auto c = static_cast<unsigned char>(*from);
    *to = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  }
}

std::u16string AnsiToWide(std::string_view text) {
  std::u16string out(text.size(), u'\0');
  AnsiToWideInto(text, out.data());
  return out;
}

void AnsiToWideInto(std::string_view text, char16_t* out) {
  for (char c : text) *out++ = ByteToWide(static_cast<unsigned char>(c));
}

char WideToAnsiChar(char16_t c) {
  unsigned char b;
  return WideToByte(c, b) ? static_cast<char>(b) : '?';
}

std::string WideToAnsi(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char b;
    char16_t w = text[i];
    if (w >= 0xD800 && w <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
    out += WideToByte(w, b) ? static_cast<char>(b) : '?';
  }
  return out;
}

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendWideAsUtf8(out, text);
  return out;
}

void AppendWideAsUtf8(std::string& out, std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
}

void AppendAnsiAsUtf8(std::string& out, std::string_view text) {
  // The ASCII run before the first other octet goes in one copy; names and
  // texts are mostly nothing else.
  size_t ascii = 0;
  while (ascii + 8 <= text.size() && (WordAt(text.data() + ascii) & kHighBits) == 0) ascii += 8;
  while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
  out.append(text.data(), ascii);
  for (size_t i = ascii; i < text.size(); ++i) AppendUtf8(out, ByteToWide(static_cast<unsigned char>(text[i])));
}

namespace {

// Decodes one UTF-8 sequence at text[i]; returns its code point, or U+FFFD for
// a bad sequence, and how many bytes it used. A bad sequence uses its lead
// byte and the continuation bytes that fit, so decoding resumes at the byte
// that broke it.
char32_t DecodeUtf8(std::string_view text, size_t i, size_t& used) {
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  const auto b = static_cast<unsigned char>(text[i]);
  const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  used = 1;
  if (extra < 0) return 0xFFFD;
  char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k <= extra; ++k, ++used) {
    if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

}  // namespace

std::u16string Utf8ToWide(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0, used = 0; i < text.size(); i += used) AppendUtf16(out, DecodeUtf8(text, i, used));
  return out;
}

}  // namespace zym

#pragma once
// Scans over names and texts that run once per value of every packet: they
// take eight octets at a time as 64-bit words, and the rest one by one.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace plughost {

namespace text_scan_detail {
constexpr uint64_t kEveryOctet = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

inline uint64_t WordAt(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// High bit of each octet of w that is zero.
inline uint64_t ZeroOctets(uint64_t w) { return (w - kEveryOctet) & ~w & kHighBits; }
}  // namespace text_scan_detail

inline bool NeedsJsonEscape(unsigned char c) { return c == '"' || c == '\\' || c < 0x20 || c == 0x7F; }

// Whether any octet of s is a quote, a backslash, a control character or DEL.
inline bool AnyNeedsJsonEscape(std::string_view s) {
  using namespace text_scan_detail;
  const char* p = s.data();
  size_t n = s.size();
  uint64_t found = 0;
  for (; n >= 8; p += 8, n -= 8) {
    const uint64_t w = WordAt(p);
    found |= ((w - 0x20 * kEveryOctet) & ~w & kHighBits)  // below 0x20
             | ZeroOctets(w ^ ('"' * kEveryOctet)) | ZeroOctets(w ^ ('\\' * kEveryOctet)) |
             ZeroOctets(w ^ (0x7F * kEveryOctet));
  }
  for (; n > 0; ++p, --n) found |= NeedsJsonEscape(static_cast<unsigned char>(*p));
  return found != 0;
}

// out becomes s with A-Z lower-cased and every other octet kept, in the
// room out already has.
inline void AssignLowerAscii(std::string& out, std::string_view s) {
  using namespace text_scan_detail;
  out.resize(s.size());
  char* to = out.data();
  const char* from = s.data();
  size_t n = s.size();
  for (; n >= 8; from += 8, to += 8, n -= 8) {
    const uint64_t w = WordAt(from);
    const uint64_t low7 = w & ~kHighBits;
    const uint64_t atLeastA = low7 + (0x80 - 'A') * kEveryOctet;  // high bit set where >= 'A'
    const uint64_t aboveZ = low7 + (0x7F - 'Z') * kEveryOctet;     // high bit set where > 'Z'
    const uint64_t lowered = w | ((atLeastA & ~aboveZ & ~w & kHighBits) >> 2);
    std::memcpy(to, &lowered, sizeof lowered);
  }
  for (; n > 0; ++from, ++to, --n) {
    const auto c = static_cast<unsigned char>(*from);
    *to = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  }
}

}  // namespace plughost

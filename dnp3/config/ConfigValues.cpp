/*
 * Reads the configuration's values: signed decimal or "$"-hexadecimal 32-bit integers, check boxes
 * from text or a check attribute, comma lists, case-blind words and shortened echoes for warning
 * lines.
 */
#include "dnp3/config/ConfigValues.h"

#include <algorithm>

#include <optional>

namespace zym {

namespace {

constexpr int32_t kCheckTicked = 2;
// A state that is neither 2 nor in this list gives the caller's default.
constexpr int32_t kUncheckedStates[] = {0, 1, 3, 5};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The magnitude of the digits, or none when a character is no digit of the
// base or the value exceeds `limit`.
std::optional<uint64_t> ReadDigits(std::string_view digits, unsigned base, uint64_t limit) {
  // An empty digit run is none, so a lone sign or a lone "$" is no number.
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    const int d = HexDigit(c);
    if (d < 0 || static_cast<unsigned>(d) >= base) return std::nullopt;
    value = value * base + static_cast<unsigned>(d);
    // Checked after each digit; with limit at most 0xFFFFFFFF and base at most 16, value never
    // overflows 64 bits before the check.
    if (value > limit) return std::nullopt;
  }
  return value;
}

}  // namespace

int32_t ReadConfigInt(std::string_view text, int32_t defaultValue) {
  return ParseConfigInt(text).value_or(defaultValue);
}

std::optional<int32_t> ParseConfigInt(std::string_view text) {
  text = TrimConfigText(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::optional<uint64_t> magnitude;
  if (!text.empty() && text.front() == '$') {
    magnitude = ReadDigits(text.substr(1), 16, 0xFFFFFFFFu);
    if (magnitude) magnitude = static_cast<uint32_t>(*magnitude);  // hex fills all 32 bits
  } else {
    // The negative limit admits "-2147483648": its magnitude 0x80000000 negates to itself, which
    // reads as INT32_MIN.
    magnitude = ReadDigits(text, 10, negative ? 0x80000000u : 0x7FFFFFFFu);
  }
  if (!magnitude) return std::nullopt;
  const uint32_t bits = static_cast<uint32_t>(*magnitude);
  // Negating in unsigned arithmetic wraps instead of overflowing; "-$1" gives 0xFFFFFFFF, read as
  // -1.
  return static_cast<int32_t>(negative ? 0u - bits : bits);
}

bool ReadConfigBool(const TXmlElement& element, bool defaultValue) {
  if (!element) return defaultValue;
  const std::string_view text = TrimConfigText(element.Text());
  // Any text decides alone: "yes" or "2" is false, and the check attribute is not consulted.
  if (!text.empty()) return text == "1";
  const std::string* check = element.Attribute("check");
  if (!check) return defaultValue;
  // -1 is in neither list, so an unreadable attribute gives the default.
  const int32_t state = ReadConfigInt(*check, -1);
  if (state == kCheckTicked) return true;
  for (int32_t unchecked : kUncheckedStates)
    if (state == unchecked) return false;
  return defaultValue;
}

// The unsigned comparison keeps octets 0x80 and above, such as UTF-8 letters, out of the trim.
std::string_view TrimConfigText(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

std::vector<std::string> SplitConfigList(std::string_view text) {
  std::vector<std::string> parts;
  while (true) {
    const size_t comma = text.find(',');
    // With no comma left, substr takes the rest; "a,,b," gives {"a", "b"}.
    const std::string_view part = TrimConfigText(text.substr(0, comma));
    if (!part.empty()) parts.emplace_back(part);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return parts;
}

bool SameConfigWord(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string EchoedConfigText(std::string_view text) {
  constexpr size_t kShown = 40;
  if (text.size() <= kShown) return std::string(text);
  return std::string(text.substr(0, kShown)) + "...";
}

}  // namespace zym

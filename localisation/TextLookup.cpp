/*
 * Turns a text into the key forms the collector writes and looks them up in the language tables:
 * trimmed as it is, escaped with accelerator marks, escaped without them, then lower-cased in the
 * folded table. A hit is converted back: "%XX" escapes are decoded when the text had control
 * characters, and single "&" marks are dropped when it had no accelerator. KeyOf guards every
 * lookup, so a text the 8-bit code page cannot carry there and back is never looked up.
 */
#include "localisation/TextLookup.h"

#include "platform/AnsiText.h"

namespace zym {
namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// "%XX" back into the character it stands for.
std::u16string Unescape(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must be present and valid; a lone "%", or one followed by other characters,
    // is copied as it stands.
    if (text[i] == u'%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char16_t>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Drops every single "&"; "&&" stays as it is.
std::u16string RemoveMarks(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == u'&') {
      out += u"&&";
      ++i;
    }
  }
  return out;
}

bool FindExact(const TWtranslLanguagesList& tables, std::u16string_view text, TLookupResult& result) {
  std::string key;
  if (!KeyOf(text, key) || !tables.FindExact(key, result.Text)) return false;
  result.MatchedKey = std::move(key);
  return true;
}

}  // namespace

std::u16string_view TrimControls(std::u16string_view text) {
  while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
  return text;
}

bool KeyOf(std::u16string_view text, std::string& key) {
  key = WideToAnsi(text);
  // The 8-bit form converted back must equal the text, so a text with characters the code page
  // loses gets no key.
  return AnsiToWide(key) == text;
}

TEscapedText EscapeText(std::u16string_view text) {
  TEscapedText e;
  bool literalSeen = false;  // after the first "&&" no "&" is a mark
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < u' ') {
      // Only codes below 32 reach here, so the high digit is 0 or 1: a newline (10) becomes "%0A".
      const char16_t escaped[] = {u'%', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
      e.WithMarks.append(escaped, 3);
      e.WithoutMarks.append(escaped, 3);
      e.HasControls = true;
    } else if (c == u'&' && i + 1 < text.size() && text[i + 1] == u'&') {
      e.WithMarks += u"&&";
      e.WithoutMarks += u"&&";
      literalSeen = true;
      ++i;
    } else if (c == u'&' && !literalSeen) {
      e.WithMarks += c;
      e.HasAccel = true;
    } else {
      e.WithMarks += c;
      e.WithoutMarks += c;
    }
  }
  return e;
}

TLookupResult LookupText(const TWtranslLanguagesList& tables, std::u16string_view text) {
  TLookupResult result;
  const std::u16string_view trimmed = TrimControls(text);
  if (trimmed.empty()) {
    result.Text = text;
    return result;
  }
  TEscapedText escaped = EscapeText(trimmed);
  bool hasAccel = escaped.HasAccel;
  result.Found = FindExact(tables, trimmed, result) || FindExact(tables, escaped.WithMarks, result);
  // A hit only through the markless form sets hasAccel, so the marks in that translation are kept.
  if (!result.Found && FindExact(tables, escaped.WithoutMarks, result)) result.Found = hasAccel = true;
  std::string folded;
  if (!result.Found && KeyOf(trimmed, folded)) result.Found = tables.FindFolded(AnsiLowerCase(folded), result.Text);
  if (!result.Found) {
    result.Text = text;
    return result;
  }
  if (escaped.HasControls) result.Text = Unescape(result.Text);
  if (!hasAccel) result.Text = RemoveMarks(result.Text);
  return result;
}

}  // namespace zym

/*
 * Tokenizes form script source, one token per call to Next. Next skips blanks and comments and
 * records the current line. It then chooses by the first character: a name, Integer for a digit or
 * '$', String for a quote or '#', a two-character symbol, or a one-character symbol. pos_ and
 * line_ advance together through the source view. Every error goes through Fail, which throws with
 * the line number prefixed, and once the input is used up Next returns End tokens.
 */
#include "tools/scriptc/ScriptLexer.h"

#include <cctype>
#include <cstdint>

#include "base/zymFormat.h"
#include "tools/scriptc/ScriptTree.h"

namespace zym {

namespace {
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Valid only for a decimal or hex digit. Letters are folded to lower case, so 'F' gives 15.
int HexValue(char c) { return IsDigit(c) ? c - '0' : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10; }

// The largest signed 64-bit value, so every integer's decimal text fits an int64.
constexpr uint64_t kMaxInteger = 0x7FFFFFFFFFFFFFFF;

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the count of continuation bytes: 110xxxxx one, 1110xxxx two,
    // 11110xxx three. A stray continuation byte, or 0xF8 and above, maps to 4, which is refused.
    const size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 4;
    // extra >= remaining means the sequence runs past the end, as with a lone 0xC3.
    if (extra == 4 || extra >= s.size() - i) return false;
    // 0x3F >> extra keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07.
    uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      code = (code << 6) | (b & 0x3F);
    }
    static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // kLeast refuses overlong forms: C0 80 decodes to 0, which is below the 0x80 a two-byte form
    // needs.
    if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return false;
    i += extra + 1;
  }
  return true;
}
}  // namespace

void TScriptLexer::Fail(const std::string& what) const {
  throw EScriptError(Format("line %d: %s", line_, what.c_str()));
}

void TScriptLexer::SkipUntil(std::string_view close, const char* what) {
  const int startLine = line_;
  for (; pos_ < s_.size(); ++pos_) {
    if (s_.substr(pos_, close.size()) == close) {
      pos_ += close.size();
      return;
    }
    if (s_[pos_] == '\n') ++line_;
  }
  // The line counter is put back so that the error names the line where the comment began.
  line_ = startLine;
  Fail(Format("unterminated %s", what));
}

void TScriptLexer::SkipBlanksAndComments() {
  while (pos_ < s_.size()) {
    const char c = s_[pos_];
    // A // comment stops before the newline, leaving it to the blank branch to count.
    if (c == '/' && Peek(1) == '/') {
      while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
    } else if (c == '{') {
      SkipUntil("}", "comment");
    } else if (c == '(' && Peek(1) == '*') {
      // The opener is stepped over first so that "(*)" cannot close itself on its own asterisk.
      pos_ += 2;
      SkipUntil("*)", "comment");
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (c == '\n') ++line_;
      ++pos_;
    } else {
      return;
    }
  }
}

TScriptTok TScriptLexer::Next() {
  SkipBlanksAndComments();
  TScriptTok t;
  t.Line = line_;
  // At the end of the input the token stays End and carries the current line.
  if (pos_ >= s_.size()) return t;
  const char c = s_[pos_];
  if (IsIdentStart(c)) {
    const size_t start = pos_;
    while (IsIdentChar(Peek())) ++pos_;
    t.Kind = TScriptToken::Ident;
    t.Text = std::string(s_.substr(start, pos_ - start));
    return t;
  }
  if (IsDigit(c) || c == '$') return Integer();
  if (c == '\'' || c == '#') return String();
  // Pairs are tried before single characters so that ":=" is not split into ':' and '='.
  static constexpr std::string_view kPairs[] = {":=", "<>", "<=", ">="};
  for (const std::string_view pair : kPairs) {
    if (s_.substr(pos_, 2) == pair) {
      pos_ += 2;
      t.Kind = TScriptToken::Symbol;
      t.Text = std::string(pair);
      return t;
    }
  }
  // Any other character throws. One that cannot be printed is shown as a \xNN code.
  if (std::string_view("+-*/=<>()[],;:.@").find(c) == std::string_view::npos)
    Fail(Format("unexpected character '%s'", std::isprint(static_cast<unsigned char>(c))
                                                  ? std::string(1, c).c_str()
                                                  : Format("\\x%02X", static_cast<unsigned char>(c)).c_str()));
  ++pos_;
  t.Kind = TScriptToken::Symbol;
  t.Text = std::string(1, c);
  return t;
}

// Decimal or "$" hexadecimal, kept as decimal text.
TScriptTok TScriptLexer::Integer() {
  TScriptTok t;
  t.Kind = TScriptToken::Integer;
  t.Line = line_;
  const bool hex = Peek() == '$';
  if (hex) ++pos_;
  uint64_t value = 0;
  const size_t start = pos_;
  const unsigned base = hex ? 16 : 10;
  while (hex ? IsHexDigit(Peek()) : IsDigit(Peek())) {
    const unsigned digit = static_cast<unsigned>(HexValue(s_[pos_++]));
    // Checks before multiplying that value * base + digit stays within kMaxInteger:
    // 9223372036854775807 is accepted, and one more fails.
    if (value > (kMaxInteger - digit) / base) Fail("integer too large");
    value = value * base + digit;
  }
  // Only a bare '$' can reach this, since Next calls Integer on a digit or '$'.
  if (pos_ == start) Fail("hexadecimal digits expected after '$'");
  // Refuses text such as 12abc or $1FG, where the digits run straight into name characters.
  if (IsIdentChar(Peek())) Fail("a number runs into a name");
  // Hex is stored as decimal text, so $1F yields "31".
  t.Text = std::to_string(value);
  return t;
}

// One character of a "#" code, as UTF-8. Control characters other than tab
// and line ends have no place in an XML document, so they are refused here
// rather than giving a tree no reader accepts.
void TScriptLexer::AppendCharacter(std::string& utf8, unsigned long code) const {
  // Tab, LF and CR are the only control characters let through. Surrogates and values above
  // 0x10FFFF are refused as well.
  if ((code < 0x20 && code != '\t' && code != '\n' && code != '\r') || (code >= 0xD800 && code < 0xE000) ||
      code > 0x10FFFF)
    Fail(Format("character #%lu cannot be carried in the syntax tree", code));
  if (code < 0x80) {
    utf8.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    // For example, #233 (0xE9) becomes the two bytes C3 A9.
    utf8.push_back(static_cast<char>(0xC0 | (code >> 6)));
    utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    utf8.push_back(static_cast<char>(0xE0 | (code >> 12)));
    utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    utf8.push_back(static_cast<char>(0xF0 | (code >> 18)));
    utf8.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Quoted pieces ('' is one quote) and "#" character codes written back to
// back make one string.
TScriptTok TScriptLexer::String() {
  TScriptTok t;
  t.Kind = TScriptToken::String;
  t.Line = line_;
  // Pieces written back to back join into one token: 'It''s'#10'ok' gives It's, a line feed, then
  // ok.
  while (Peek() == '\'' || Peek() == '#') {
    if (Peek() == '#') {
      ++pos_;
      const bool hex = Peek() == '$';
      if (hex) ++pos_;
      unsigned long code = 0;
      const size_t start = pos_;
      // Reading stops once the code passes 0x10FFFF, so a long run of digits cannot overflow;
      // AppendCharacter then refuses the value.
      while ((hex ? IsHexDigit(Peek()) : IsDigit(Peek())) && code <= 0x10FFFF)
        code = code * (hex ? 16 : 10) + static_cast<unsigned>(HexValue(s_[pos_++]));
      if (pos_ == start) Fail("character code expected after '#'");
      AppendCharacter(t.Text, code);
      continue;
    }
    ++pos_;  // opening quote
    for (;;) {
      // A quoted piece cannot span lines.
      if (pos_ >= s_.size() || s_[pos_] == '\n' || s_[pos_] == '\r') Fail("unterminated string");
      if (s_[pos_] == '\'') {
        ++pos_;
        // A quote followed by another quote is an escaped quote, and the second one is appended
        // below. Any other quote ends the piece.
        if (Peek() != '\'') break;
      }
      t.Text.push_back(s_[pos_++]);
    }
  }
  // Quoted bytes are copied raw, so the whole value is checked once, at the end.
  if (!IsUtf8(t.Text)) Fail("a string that is not UTF-8");
  return t;
}

}  // namespace zym

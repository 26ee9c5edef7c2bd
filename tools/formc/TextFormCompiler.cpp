/*
 * Compiles the text form of an object tree (nested "object Name: TClass … end" blocks with
 * properties) into its binary form, writing through a TWriter. A Lexer turns the text into tokens,
 * and Compiler is a recursive-descent parser that holds one token of lookahead in tok_ and writes
 * each piece as soon as it has parsed it. Each error throws EParserError with the line number of
 * the token where parsing stopped. Nesting of objects and of values is limited by kMaxDepth.
 */
#include "tools/formc/TextFormCompiler.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "base/zymFormat.h"
#include "platform/AnsiText.h"
#include "classes/ClassesErrors.h"
#include "classes/SameText.h"
#include "classes/StreamWriter.h"

namespace zym {
namespace {

// End is both the default kind and what the lexer returns once the text is used up.
enum class Tok { End, Ident, Integer, Float, String, Symbol };

struct Token {
  Tok kind = Tok::End;
  std::string text;       // identifier, number text, or the symbol
  std::u16string string;  // a string's value
  // Line on which the token starts, after leading blanks and comments were skipped.
  int line = 1;
};

// Splits the text into identifiers, numbers, strings and one-character symbols.
class Lexer {
 public:
  // Keeps only a view, so the text must outlive the lexer.
  explicit Lexer(std::string_view text) : s_(text) {}
  Token Next();
  int Line() const { return line_; }

 private:
  // Uses the lexer's current line, which may lie past the start of the token being read.
  [[noreturn]] void Fail(const std::string& what) const {
    throw EParserError(Format("line %d: %s", line_, what.c_str()));
  }
  void SkipBlanks();
  Token Number();
  Token String();
  // Returns '\0' past the end, so the scanning loops stop at the end of the text without their own
  // bounds checks.
  char Peek(size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }

  std::string_view s_;
  size_t pos_ = 0;
  int line_ = 1;
};

// Any byte at or below ' ' counts as blank; bytes above 0x7F are not blank, so a UTF-8 byte starts
// a token. A comment is skipped up to its newline but not past it, so the next pass still counts
// that line.
void Lexer::SkipBlanks() {
  while (pos_ < s_.size()) {
    const char c = s_[pos_];
    if (c == '\n') ++line_;
    if (c == '/' && Peek(1) == '/') {  // a comment to the end of the line
      while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      continue;
    }
    if (static_cast<unsigned char>(c) > ' ') return;
    ++pos_;
  }
}

// Returns one token per call, with Tok::End at the end of the text; after that, every further call
// returns End again.
Token Lexer::Next() {
  SkipBlanks();
  Token t;
  t.line = line_;
  if (pos_ >= s_.size()) return t;
  const char c = s_[pos_];
  if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
    const size_t start = pos_;
    while (std::isalnum(static_cast<unsigned char>(Peek())) || Peek() == '_') ++pos_;
    t.kind = Tok::Ident;
    t.text = std::string(s_.substr(start, pos_ - start));
    return t;
  }
  // '-' starts a number only when a digit or '$' follows it, so "-5" is one Integer while "- 5" is
  // the symbol '-' followed by 5.
  if (std::isdigit(static_cast<unsigned char>(c)) || c == '$' ||
      (c == '-' && (std::isdigit(static_cast<unsigned char>(Peek(1))) || Peek(1) == '$')))
    return Number();
  if (c == '\'' || c == '#') return String();
  // Every other byte, including each byte of a non-ASCII character, is a one-character symbol.
  ++pos_;
  t.kind = Tok::Symbol;
  t.text = std::string(1, c);
  return t;
}

// Keeps the sign, the '$' and any suffix in the token text; NumberValue reads them again from
// there.
Token Lexer::Number() {
  Token t;
  t.line = line_;
  const size_t start = pos_;
  if (Peek() == '-') ++pos_;
  if (Peek() == '$') {
    ++pos_;
    while (std::isxdigit(static_cast<unsigned char>(Peek()))) ++pos_;
    t.kind = Tok::Integer;
  } else {
    t.kind = Tok::Integer;
    while (std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
    // A fraction needs a digit after the '.', so in "1." the dot stays behind as a symbol.
    if (Peek() == '.' && std::isdigit(static_cast<unsigned char>(Peek(1)))) {
      t.kind = Tok::Float;
      ++pos_;
      while (std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      t.kind = Tok::Float;
      ++pos_;
      if (Peek() == '+' || Peek() == '-') ++pos_;
      while (std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
    }
    // Only floats take a suffix: "5s" gives the Integer 5 and then the identifier "s".
    if (t.kind == Tok::Float && (Peek() == 's' || Peek() == 'c' || Peek() == 'd' || Peek() == 'S' ||
                                 Peek() == 'C' || Peek() == 'D'))
      ++pos_;  // suffix: single, currency, date
  }
  t.text = std::string(s_.substr(start, pos_ - start));
  return t;
}

// Joins quoted pieces and #codes that touch each other into one UTF-16 value, so 'a'#13#10'b'
// gives a, CR, LF, b. The bytes between quotes are taken as UTF-8.
Token Lexer::String() {
  Token t;
  t.kind = Tok::String;
  t.line = line_;
  std::string utf8;  // quoted pieces, in UTF-8, flushed into t.string
  auto flush = [&] {
    t.string += Utf8ToWide(utf8);
    utf8.clear();
  };
  // Any blank ends the string token; pieces joined by '+' are put together later by StringValue.
  while (Peek() == '\'' || Peek() == '#') {
    if (Peek() == '#') {
      ++pos_;
      const size_t start = pos_;
      unsigned long code = 0;
      if (Peek() == '$') {
        ++pos_;
        while (std::isxdigit(static_cast<unsigned char>(Peek()))) ++pos_;
        code = std::strtoul(std::string(s_.substr(start + 1, pos_ - start - 1)).c_str(), nullptr, 16);
      } else {
        while (std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
        code = std::strtoul(std::string(s_.substr(start, pos_ - start)).c_str(), nullptr, 10);
      }
      // Each #code gives exactly one UTF-16 unit, so codes above 0xFFFF are refused.
      if (pos_ == start || code > 0xFFFF) Fail("bad character code after #");
      // The quoted text read so far is flushed first, so the pieces keep their order.
      flush();
      t.string.push_back(static_cast<char16_t>(code));
      continue;
    }
    ++pos_;  // opening quote
    for (;;) {
      // A quoted piece cannot run past the end of its line.
      if (pos_ >= s_.size() || s_[pos_] == '\n') Fail("unterminated string");
      if (s_[pos_] == '\'') {
        // A doubled quote inside a piece stands for one quote character.
        if (Peek(1) == '\'') {
          utf8.push_back('\'');
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      utf8.push_back(s_[pos_++]);
    }
  }
  flush();
  return t;
}

// Reads the token stream and writes the binary form as it goes.
class Compiler {
 public:
  // Reads the first token here, so tok_ always holds the token that has not been consumed yet.
  explicit Compiler(std::string_view text) : lex_(text) { Advance(); }

  // The whole text must be exactly one root object after the signature; any token after its final
  // "end" is an error.
  std::vector<uint8_t> Run() {
    w_.WriteSignature();
    Object(0);
    if (tok_.kind != Tok::End) Fail("text after the last end");
    return w_.TakeData();
  }

 private:
  static constexpr int kMaxDepth = 64;

  void Advance() { tok_ = lex_.Next(); }
  [[noreturn]] void Fail(const std::string& what) const { FailAt(tok_.line, what); }
  [[noreturn]] static void FailAt(int line, const std::string& what) {
    throw EParserError(Format("line %d: %s", line, what.c_str()));
  }
  std::string Describe() const {
    switch (tok_.kind) {
      case Tok::End: return "the end of the text";
      case Tok::String: return "a string";
      default: return "'" + tok_.text + "'";
    }
  }
  bool IsSymbol(char c) const { return tok_.kind == Tok::Symbol && tok_.text[0] == c; }
  // Keywords such as object, end and item match in any letter case.
  bool IsWord(const char* word) const { return tok_.kind == Tok::Ident && SameText(tok_.text, word); }
  void ExpectSymbol(char c) {
    if (!IsSymbol(c)) Fail(Format("expected '%c', found %s", c, Describe().c_str()));
    Advance();
  }
  std::string ExpectIdent(const char* what) {
    if (tok_.kind != Tok::Ident) Fail(Format("expected %s, found %s", what, Describe().c_str()));
    std::string s = tok_.text;
    Advance();
    return s;
  }
  // Joins a dotted name such as "Font.Style" from its separate tokens, so blanks around the dots
  // are allowed.
  std::string DottedIdent(const char* what) {
    std::string s = ExpectIdent(what);
    while (IsSymbol('.')) {
      Advance();
      s += "." + ExpectIdent(what);
    }
    return s;
  }

  void Object(int depth);
  void Property(int depth);
  void Value(int depth);
  void StringValue();
  void NumberValue();
  void SetValue();
  void ListValue(int depth);
  void CollectionValue(int depth);
  void BinaryValue();

  Lexer lex_;
  Token tok_;
  TWriter w_;
};

// Header: object, inherited or inline, then an optional "name:" and the class, then an optional
// "[n]" child position. "object Form1: TForm1" gives the name Form1 and the class TForm1, while
// "object TForm1" gives that class and an empty name. The flags byte (0xF0 or'd with the flags) is
// written only when some flag is set, and then the properties, a list end, the children and a
// second list end follow it.
void Compiler::Object(int depth) {
  if (depth > kMaxDepth) Fail("objects nested too deeply");
  uint8_t flags = 0;
  if (IsWord("inherited")) flags |= ffInherited;
  else if (IsWord("inline")) flags |= ffInline;
  else if (!IsWord("object")) Fail(Format("expected object, inherited or inline, found %s", Describe().c_str()));
  Advance();
  // The first identifier is taken as the class; when a ':' follows, it turns out to have been the
  // name.
  std::string name, className = ExpectIdent("a class or component name");
  if (IsSymbol(':')) {
    Advance();
    name = className;
    className = ExpectIdent("a class name");
  }
  int64_t position = -1;
  if (IsSymbol('[')) {
    Advance();
    if (tok_.kind != Tok::Integer) Fail("expected a child position");
    position = std::strtoll(tok_.text.c_str(), nullptr, 10);
    Advance();
    ExpectSymbol(']');
    flags |= ffChildPos;
  }
  if (flags) {
    w_.WriteByte(static_cast<uint8_t>(0xF0 | flags));
    if (flags & ffChildPos) w_.WriteInteger(position);
  }
  w_.WriteStr(className);
  w_.WriteStr(name);
  while (!IsWord("object") && !IsWord("inherited") && !IsWord("inline") && !IsWord("end")) Property(depth);
  w_.WriteListEnd();
  while (!IsWord("end")) Object(depth + 1);
  // Consumes the "end" that closes this object.
  Advance();
  w_.WriteListEnd();
}

void Compiler::Property(int depth) {
  const std::string name = DottedIdent("a property name");
  w_.WriteStr(name);
  ExpectSymbol('=');
  Value(depth);
}

// A bare "end" is refused as a value, so a property without its value does not swallow the end of
// its object.
void Compiler::Value(int depth) {
  if (depth > kMaxDepth) Fail("values nested too deeply");
  switch (tok_.kind) {
    case Tok::String: return StringValue();
    case Tok::Integer: case Tok::Float: return NumberValue();
    case Tok::Ident:
      if (IsWord("end")) Fail("expected a value, found 'end'");
      return w_.WriteIdent(DottedIdent("an identifier"));
    case Tok::Symbol:
      if (IsSymbol('[')) return SetValue();
      if (IsSymbol('(')) return ListValue(depth);
      if (IsSymbol('<')) return CollectionValue(depth);
      if (IsSymbol('{')) return BinaryValue();
      [[fallthrough]];
    default: Fail(Format("expected a value, found %s", Describe().c_str()));
  }
}

// Joins 'a' + 'b' + … into one wide string; since '+' is an ordinary token, the pieces may stand
// on different lines.
void Compiler::StringValue() {
  std::u16string value = tok_.string;
  Advance();
  while (IsSymbol('+')) {
    Advance();
    if (tok_.kind != Tok::String) Fail(Format("expected a string after '+', found %s", Describe().c_str()));
    value += tok_.string;
    Advance();
  }
  w_.WriteWideString(value);
}

// An integer is parsed without its sign and negated afterwards: "-$10" gives the digits "$10", the
// hex magnitude 16, and then -16. A lone "$" fails.
void Compiler::NumberValue() {
  const std::string text = tok_.text;
  const bool floating = tok_.kind == Tok::Float;
  Advance();
  if (!floating) {
    const bool negative = text[0] == '-';
    const std::string digits = text.substr(negative ? 1 : 0);
    errno = 0;
    const bool hex = digits[0] == '$';
    const unsigned long long magnitude = std::strtoull(digits.c_str() + (hex ? 1 : 0), nullptr, hex ? 16 : 10);
    if (errno == ERANGE || (hex && digits.size() == 1)) Fail("integer out of range: " + text);
    w_.WriteInteger(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
    return;
  }
  // For a float without a suffix the last character is a digit, which falls through to WriteFloat.
  const char suffix = static_cast<char>(std::tolower(static_cast<unsigned char>(text.back())));
  // strtod stops at the suffix letter.
  const double value = std::strtod(text.c_str(), nullptr);
  switch (suffix) {
    case 's': w_.WriteSingle(static_cast<float>(value)); break;
    // Scales by 10000 and rounds half away from zero: 1.23456c gives 12345.6 + 0.5, which
    // truncates to 12346.
    case 'c': w_.WriteCurrency(static_cast<int64_t>(value * 10000.0 + (value < 0 ? -0.5 : 0.5))); break;
    case 'd': w_.WriteDate(value); break;
    default: w_.WriteFloat(value); break;
  }
}

// Reads identifiers up to the ']', with commas between them; "[]" gives an empty set.
void Compiler::SetValue() {
  Advance();
  std::vector<std::string> ids;
  while (!IsSymbol(']')) {
    ids.push_back(ExpectIdent("a set element"));
    if (IsSymbol(',')) Advance();
    else if (!IsSymbol(']')) Fail(Format("expected ',' or ']', found %s", Describe().c_str()));
  }
  Advance();
  w_.WriteSet(ids);
}

// List items follow each other without separators until ')'.
void Compiler::ListValue(int depth) {
  Advance();
  w_.WriteListBegin();
  while (!IsSymbol(')')) {
    if (tok_.kind == Tok::End) Fail("unterminated list");
    Value(depth + 1);
  }
  Advance();
  w_.WriteListEnd();
}

// Reads items of the form "item [n] properties end" up to the '>'; the optional order n is written
// before the item's property list.
void Compiler::CollectionValue(int depth) {
  Advance();
  w_.WriteValue(vaCollection);
  while (!IsSymbol('>')) {
    if (!IsWord("item")) Fail(Format("expected item, found %s", Describe().c_str()));
    Advance();
    if (IsSymbol('[')) {
      Advance();
      if (tok_.kind != Tok::Integer) Fail("expected an item order");
      w_.WriteInteger(std::strtoll(tok_.text.c_str(), nullptr, 10));
      Advance();
      ExpectSymbol(']');
    }
    w_.WriteListBegin();
    while (!IsWord("end")) {
      if (tok_.kind == Tok::End) Fail("unterminated collection item");
      Property(depth + 1);
    }
    Advance();
    w_.WriteListEnd();
  }
  Advance();
  w_.WriteListEnd();
}

void Compiler::BinaryValue() {
  // Hex digits run over several lines; the lexer sees them as numbers and
  // identifiers, so they are collected from the tokens' text.
  std::string hex;
  // Keeps the line of the opening brace, so errors about the data point to where it began.
  const int line = tok_.line;
  Advance();
  while (!IsSymbol('}')) {
    if (tok_.kind != Tok::Ident && tok_.kind != Tok::Integer) Fail(Format("expected hex digits, found %s", Describe().c_str()));
    hex += tok_.text;
    Advance();
  }
  Advance();
  // Every two hex digits make one byte, so an odd count is refused.
  if (hex.size() % 2 != 0) FailAt(line, "binary data with an odd number of hex digits");
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    // Identifier tokens may hold letters that are no hex digits, such as G or '_', so every pair
    // is checked.
    if (!std::isxdigit(static_cast<unsigned char>(hex[i])) || !std::isxdigit(static_cast<unsigned char>(hex[i + 1])))
      FailAt(line, "binary data with a character that is no hex digit");
    bytes.push_back(static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  }
  w_.WriteBinary(bytes);
}

}  // namespace

// Throws EParserError for text that does not parse, and otherwise returns the whole binary form.
std::vector<uint8_t> CompileTextForm(std::string_view text) { return Compiler(text).Run(); }

}  // namespace zym

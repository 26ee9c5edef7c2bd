#pragma once
// Splits form script source (UTF-8) into identifiers, integers, strings and
// symbols, skipping blanks and the three kinds of comment ("//" to the end of
// the line, "{ }" and "(* *)").
#include <string>
#include <string_view>

namespace zym {

enum class TScriptToken { End, Ident, Integer, String, Symbol };

struct TScriptTok {
  TScriptToken Kind = TScriptToken::End;
  // Identifier as spelled, integer in decimal, string value in UTF-8, or the
  // symbol (":=", "<>", "<=", ">=", or one character).
  std::string Text;
  int Line = 1;
};

class TScriptLexer {
 public:
  explicit TScriptLexer(std::string_view source) : s_(source) {}
  // EScriptError "line N: ..." on a character or literal it cannot read.
  TScriptTok Next();

 private:
  [[noreturn]] void Fail(const std::string& what) const;
  void SkipBlanksAndComments();
  void SkipUntil(std::string_view close, const char* what);
  TScriptTok Integer();
  TScriptTok String();
  void AppendCharacter(std::string& utf8, unsigned long code) const;
  char Peek(size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }

  std::string_view s_;
  size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace zym

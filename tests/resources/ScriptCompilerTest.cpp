// scriptc: form script source to its XML syntax tree and the gzip wrapper.
#include <gtest/gtest.h>

#include "ScriptEval.h"
#include "tools/scriptc/Gzip.h"
#include "tools/scriptc/ScriptParser.h"

namespace zym {
namespace {

// Compact form of a subtree: element[attributes](children), "line" left out.
std::string Shape(const TScriptNode& n) {
  std::string s = n.Element;
  // Attribute values are joined in stored order with single spaces and the line attribute is
  // skipped, so a var named A of type string gives var[A string]; attribute names never appear.
  std::string attrs;
  for (const auto& [name, value] : n.Attributes)
    if (name != "line") attrs += (attrs.empty() ? "" : " ") + value;
  if (!attrs.empty()) s += "[" + attrs + "]";
  if (n.Children.empty()) return s;
  s += "(";
  // Children recurse with single-space separators, so a node with neither attributes nor children
  // is just its element name, as nil, or set for [].
  for (size_t i = 0; i < n.Children.size(); ++i) s += (i ? " " : "") + Shape(n.Children[i]);
  return s + ")";
}

std::string ExpressionShape(const std::string& expression) {
  // Wraps the expression as a constant's value so the parser accepts it as a top-level
  // declaration: the script's first child is the const and its first child is the expression,
  // hence the two .at(0) calls.
  const TScriptNode script = ParseScript("const X = " + expression + ";");
  return Shape(script.Children.at(0).Children.at(0));
}

TEST(ScriptCompiler, Expressions) {
  struct Case {
    const char* source;
    const char* shape;
  } cases[] = {
      {"'it''s'", "string[it's]"},
      {"'a'#13#10'b'#$41", "string[a\r\nbA]"},
      {"''", "string"},
      {"'\xC3\xA9'", "string[\xC3\xA9]"},
      {"$1F", "integer[31]"},
      {"nil", "nil"},
      {"a + b * c", "binary[+](ident[a] binary[*](ident[b] ident[c]))"},
      {"a - b - c", "binary[-](binary[-](ident[a] ident[b]) ident[c])"},
      {"(a + b) * c", "binary[*](binary[+](ident[a] ident[b]) ident[c])"},
      {"NOT a AND b", "binary[and](unary[not](ident[a]) ident[b])"},
      {"a <> nil", "binary[<>](ident[a] nil)"},
      {"-1 >= x", "binary[>=](unary[-](integer[1]) ident[x])"},
      {"X.Y(1, 'z').W", "member[W](call(member[Y](ident[X]) integer[1] string[z]))"},
      {"F()", "call(ident[F])"},
      {"[a, b]", "set(ident[a] ident[b])"},
      {"[]", "set"},
      {"@Handler", "unary[@](ident[Handler])"},
  };
  // Cases cover doubled quotes, #n and #$n codes joined onto literals, * binding tighter than +,
  // left association of -, and NOT binding tighter than AND; keyword operators appear in lower
  // case in the op value.
  for (const Case& c : cases) EXPECT_EQ(ExpressionShape(c.source), c.shape) << c.source;
}

TEST(ScriptCompiler, DeclarationsAndStatements) {
  // Both comment styles are skipped, a var list yields one node per name with the shared type,
  // grouped parameters share their var or const modifier as a third attribute, and the lone ;
  // leaves no statement node.
  const TScriptNode script = ParseScript(
      "{ a comment } (* another *)\n"
      "var A,\n  B: string;\n"
      "function F(Sender: TObject; var X, Y: Integer; const Z: string): string;\n"
      "var L: string;\n"
      "begin\n"
      "  Obj.Go;\n"
      "  L := 1; ;\n"
      "  if A = B then begin end else Q(1)\n"
      "end;\n"
      "BEGIN END.");
  EXPECT_EQ(Shape(script),
            "script[1](var[A string] var[B string] "
            "function[F string](param[Sender TObject] param[X Integer var] param[Y Integer var] "
            "param[Z string const] var[L string] "
            "block(call(member[Go](ident[Obj])) assign(ident[L] integer[1]) "
            "if(binary[=](ident[A] ident[B]) block call(ident[Q] integer[1])))) block)");
  // Lines: the declarations', then the statements' of the body.
  std::vector<std::string> lines;
  for (const TScriptNode& d : script.Children)
    if (d.Element != "block") lines.push_back(d.Attributes.back().second);
  // Children.at(2) is function F, and its last child is its body block, whose statement nodes also
  // end with a line attribute.
  for (const TScriptNode& s : script.Children.at(2).Children.back().Children) lines.push_back(s.Attributes.back().second);
  EXPECT_EQ(lines, (std::vector<std::string>{"2", "2", "4", "7", "8", "9"}));
}

TEST(ScriptCompiler, MalformedSourceNamesTheLine) {
  struct Case {
    const char* source;
    const char* message;
  } cases[] = {
      {"const X = 'abc;", "line 1: unterminated string"},
      {"const X = #1;", "line 1: character #1 cannot be carried in the syntax tree"},
      {"\n{ open", "line 2: unterminated comment"},
      {"procedure P;\nbegin\n  X := ;\nend;", "line 3: expected an expression, found ';'"},
      {"var begin: string;", "line 1: expected a name, found 'begin'"},
      {"const X = $;", "line 1: hexadecimal digits expected after '$'"},
      {"const X = 99999999999999999999;", "line 1: integer too large"},
      {"const X = a ? b;", "line 1: unexpected character '?'"},
      {"begin end. x", "line 1: text after the final 'end.', found 'x'"},
      {"procedure P; begin A B end;", "line 1: expected ';' or 'end', found 'B'"},
      {"x := 1;", "line 1: expected a declaration, found 'x'"},
      {"const X = 'a\xC3';", "line 1: a string that is not UTF-8"},
      {"const X = '\xED\xA0\x80';", "line 1: a string that is not UTF-8"},  // a surrogate
  };
  // ADD_FAILURE is non-fatal, so the remaining cases still run after one is wrongly accepted; each
  // message is compared whole, line prefix included.
  for (const Case& c : cases) {
    try {
      ParseScript(c.source);
      ADD_FAILURE() << "accepted: " << c.source;
    } catch (const EScriptError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.source;
    }
  }
  // Three hundred nested parentheses must be rejected with EScriptError rather than parsed; the
  // message is not checked.
  EXPECT_THROW(ParseScript("const X = " + std::string(300, '(') + "1" + std::string(300, ')') + ";"), EScriptError);
}

TEST(ScriptCompiler, XmlKeepsEveryCharacterOfAString) {
  // The literal mixes the XML-special characters &, <, > and double quote with a tab and CR LF
  // given as character codes.
  const std::string xml = WriteScriptXml(ParseScript("const X = 'a&b<c>\"d\"'#9'e'#13#10'f';\nconst Y = #233;"));
  const TXmlTree tree = TXmlTree::Parse(xml);
  const TXmlElement string = tree.Document().FindDescendant("string");
  ASSERT_TRUE(string);
  // Reading back the exact value means the writer escapes the special characters and writes tab,
  // CR and LF so that attribute-value normalization does not turn them into spaces.
  EXPECT_EQ(*string.Attribute("value"), "a&b<c>\"d\"\te\r\nf");
  // The character from #233 is written directly into the attribute, not as a numeric character
  // reference.
  EXPECT_NE(xml.find("<string value=\"\xC3\xA9\"/>"), std::string::npos);  // UTF-8
}

TEST(ScriptCompiler, GzipRoundTripsAndIsReproducible) {
  const std::string text = WriteScriptXml(ParseScript("const X = 'abc';"));
  const std::vector<uint8_t> packed = GzipCompress(text);
  EXPECT_EQ(test::Gunzip(packed), text);
  // Compressing the same text twice must give identical bytes, which a header without a time stamp
  // makes possible.
  EXPECT_EQ(GzipCompress(text), packed);
  ASSERT_GE(packed.size(), 10u);
  EXPECT_EQ(packed[0], 0x1f);
  EXPECT_EQ(packed[1], 0x8b);
  EXPECT_EQ(packed[2], 8);  // deflate
  // Bytes 4 to 7 of a gzip header hold the modification time; all zero records none.
  EXPECT_EQ(packed[4] | packed[5] | packed[6] | packed[7], 0);  // no time stamp
  // An empty input still yields a complete gzip stream that Gunzip accepts.
  EXPECT_EQ(test::Gunzip(GzipCompress("")), "");
}

}  // namespace
}  // namespace zym

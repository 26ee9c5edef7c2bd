/*
 * Turns script source into a tree of TScriptNode elements by recursive descent. Parser pulls one
 * token at a time from the lexer into tok_, and each grammar production looks at that current
 * token, consumes what it matches and returns a node. Script drives the top level, and the
 * productions call one another down to Factor, which can recurse back into Expression. The Nested
 * guard and the per-loop link counters bound how deep the tree can grow. Every failure throws
 * EScriptError naming the line of the current token and what was found there.
 */
#include "tools/scriptc/ScriptParser.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "base/zymFormat.h"
#include "tools/scriptc/ScriptLexer.h"

namespace zym {

namespace {

// Version of the tree format written into the root element.
constexpr const char* kTreeFormatVersion = "1";
// Deepest nesting of statements and expressions the parser follows, and the
// longest chain of operators or member steps in one expression: each link of
// a chain nests one element deeper in the tree.
constexpr int kMaxNesting = 200;
constexpr int kMaxChain = 1000;

// IsReserved lowers a word before this linear search, so "Begin" and "BEGIN" are refused as names
// just like "begin".
constexpr std::string_view kReserved[] = {
    "and", "begin", "const", "div", "do", "else", "end", "function", "if", "mod", "nil", "not",
    "or", "out", "procedure", "shl", "shr", "then", "var", "xor"};

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool IsReserved(const std::string& word) {
  const std::string lower = Lower(word);
  return std::find(std::begin(kReserved), std::end(kReserved), lower) != std::end(kReserved);
}

TScriptNode Node(std::string element) { return TScriptNode{std::move(element), {}, {}}; }

// Operator loops build left-associative trees with this: for a - b - c, Simple first makes
// binary(-, a, b), then makes that the left child of binary(-, ..., c).
TScriptNode Binary(std::string op, TScriptNode left, TScriptNode right) {
  TScriptNode n = Node("binary");
  n.Set("op", std::move(op));
  n.Children.push_back(std::move(left));
  n.Children.push_back(std::move(right));
  return n;
}

class Parser {
 public:
  // Reading the first token here means tok_ always holds the next unconsumed token, which every
  // production relies on.
  explicit Parser(std::string_view source) : lex_(source) { Advance(); }

  // Declarations may come in any order and repeat. A main block ends the script: after its "."
  // only the end of the source is accepted, so the loop stops there.
  TScriptNode Script() {
    TScriptNode script = Node("script");
    script.Set("version", kTreeFormatVersion);
    while (tok_.Kind != TScriptToken::End) {
      if (IsWord("const")) {
        ConstSection(script);
      } else if (IsWord("var")) {
        VarSection(script);
      } else if (IsWord("procedure") || IsWord("function")) {
        script.Children.push_back(Routine());
      } else if (IsWord("begin")) {
        script.Children.push_back(Block());
        ExpectSymbol(".");
        if (tok_.Kind != TScriptToken::End) Fail("text after the final 'end.'");
      } else {
        Fail("expected a declaration");
      }
    }
    return script;
  }

 private:
  // Counts the nesting of the recursive productions.
  struct Nested {
    // Each recursive production makes one of these on entry and drops it on return, so depth_ is
    // the current nesting; with kMaxNesting at 200, entering level 201 fails.
    explicit Nested(Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxNesting) p_.Fail(Format("nested deeper than %d levels", kMaxNesting));
    }
    ~Nested() { --p_.depth_; }
    Parser& p_;
  };

  void Advance() { tok_ = lex_.Next(); }
  [[noreturn]] void Fail(const std::string& what) const {
    throw EScriptError(Format("line %d: %s, found %s", tok_.Line, what.c_str(), Describe().c_str()));
  }
  std::string Describe() const {
    switch (tok_.Kind) {
      case TScriptToken::End: return "the end of the source";
      case TScriptToken::String: return "a string";
      default: return "'" + tok_.Text + "'";
    }
  }
  // The token is lowered but the literal is not, so callers must pass keywords in lower case.
  bool IsWord(const char* word) const { return tok_.Kind == TScriptToken::Ident && Lower(tok_.Text) == word; }
  bool IsSymbol(const char* symbol) const { return tok_.Kind == TScriptToken::Symbol && tok_.Text == symbol; }
  bool AcceptWord(const char* word) {
    if (!IsWord(word)) return false;
    Advance();
    return true;
  }
  bool AcceptSymbol(const char* symbol) {
    if (!IsSymbol(symbol)) return false;
    Advance();
    return true;
  }
  void ExpectWord(const char* word) {
    if (!AcceptWord(word)) Fail(Format("expected '%s'", word));
  }
  void ExpectSymbol(const char* symbol) {
    if (!AcceptSymbol(symbol)) Fail(Format("expected '%s'", symbol));
  }
  bool IsName() const { return tok_.Kind == TScriptToken::Ident && !IsReserved(tok_.Text); }
  std::string ExpectName(const char* what) {
    if (!IsName()) Fail(Format("expected %s", what));
    std::string name = tok_.Text;
    Advance();
    return name;
  }
  // Productions read this before consuming their first token, so a node records the line where its
  // construct starts.
  std::string Line() const { return std::to_string(tok_.Line); }
  // Called from the increment clause of the operator loops, so links equals the operators already
  // taken: 1000 pass, and the 1001st raises links to 1001 and fails.
  void CountLink(int& links) const {
    if (++links > kMaxChain) Fail(Format("more than %d operators or member steps in one chain", kMaxChain));
  }

  // const NAME = expr; ...
  void ConstSection(TScriptNode& parent) {
    ExpectWord("const");
    do {
      TScriptNode c = Node("const");
      const std::string line = Line();
      c.Set("name", ExpectName("a constant name")).Set("line", line);
      ExpectSymbol("=");
      c.Children.push_back(Expression());
      ExpectSymbol(";");
      parent.Children.push_back(std::move(c));
    } while (IsName());
  }

  // Names of one group ("a, b: T"), each its own element.
  std::vector<TScriptNode> Group(const char* element, const std::string& mode) {
    std::vector<TScriptNode> group;
    const std::string line = Line();
    do {
      TScriptNode n = Node(element);
      n.Set("name", ExpectName("a name"));
      group.push_back(std::move(n));
    } while (AcceptSymbol(","));
    ExpectSymbol(":");
    const std::string type = ExpectName("a type name");
    for (TScriptNode& n : group) {
      n.Set("type", type);
      if (!mode.empty()) n.Set("mode", mode);
      n.Set("line", line);
    }
    return group;
  }

  void VarSection(TScriptNode& parent) {
    ExpectWord("var");
    do {
      for (TScriptNode& v : Group("var", "")) parent.Children.push_back(std::move(v));
      ExpectSymbol(";");
    } while (IsName());
  }

  TScriptNode Routine() {
    const bool function = IsWord("function");
    const std::string line = Line();
    Advance();
    TScriptNode routine = Node(function ? "function" : "procedure");
    routine.Set("name", ExpectName("a routine name"));
    std::vector<TScriptNode> params;
    // Accepting ")" right after "(" lets "()" pass as an empty list; otherwise groups separated by
    // ";" follow.
    if (AcceptSymbol("(") && !AcceptSymbol(")")) {
      do {
        std::string mode;
        // At most one mode word is taken: once mode is set, short-circuiting skips the remaining
        // AcceptWord calls.
        for (const char* m : {"var", "const", "out"})
          if (mode.empty() && AcceptWord(m)) mode = m;
        for (TScriptNode& p : Group("param", mode)) params.push_back(std::move(p));
      } while (AcceptSymbol(";"));
      ExpectSymbol(")");
    }
    if (function) {
      ExpectSymbol(":");
      routine.Set("type", ExpectName("the result type"));
    }
    routine.Set("line", line);
    ExpectSymbol(";");
    // Assigning params first keeps them ahead of the locals, and the body block is appended last,
    // after any locals.
    routine.Children = std::move(params);
    while (IsWord("const") || IsWord("var")) {
      if (IsWord("const"))
        ConstSection(routine);
      else
        VarSection(routine);
    }
    routine.Children.push_back(Block());
    ExpectSymbol(";");
    return routine;
  }

  // A lone ";" is skipped as an empty statement, so "begin ; end" and a ";" before "end" are
  // accepted; after a statement the next token must be ";" or "end", which the next round
  // consumes.
  TScriptNode Block() {
    Nested nested(*this);
    TScriptNode block = Node("block");
    block.Set("line", Line());
    ExpectWord("begin");
    for (;;) {
      if (AcceptSymbol(";")) continue;  // empty statement
      if (AcceptWord("end")) return block;
      block.Children.push_back(Statement());
      if (!IsSymbol(";") && !IsWord("end")) Fail("expected ';' or 'end'");
    }
  }

  TScriptNode Statement() {
    Nested nested(*this);
    if (IsWord("begin")) return Block();
    const std::string line = Line();
    if (AcceptWord("if")) {
      TScriptNode s = Node("if");
      s.Set("line", line);
      s.Children.push_back(Expression());
      ExpectWord("then");
      s.Children.push_back(Statement());
      if (AcceptWord("else")) s.Children.push_back(Statement());
      return s;
    }
    if (!IsName()) Fail("expected a statement");
    TScriptNode target = Designator();
    if (AcceptSymbol(":=")) {
      TScriptNode s = Node("assign");
      s.Set("line", line);
      s.Children.push_back(std::move(target));
      s.Children.push_back(Expression());
      return s;
    }
    // A bare designator such as "Refresh" or "Form.Close" is wrapped in a call with no arguments,
    // so each call statement has a call element on top; "Show(1)" already ends in one.
    if (target.Element != "call") {  // a routine called without arguments
      TScriptNode call = Node("call");
      call.Children.push_back(std::move(target));
      target = std::move(call);
    }
    target.Set("line", line);
    return target;
  }

  // At most one comparison is taken, so in "a < b < c" the second "<" is left for the caller,
  // which then fails.
  TScriptNode Expression() {
    Nested nested(*this);
    TScriptNode left = Simple();
    for (const char* op : {"=", "<>", "<=", ">=", "<", ">"})
      if (AcceptSymbol(op)) return Binary(op, std::move(left), Simple());
    return left;
  }

  // The sign covers only the first term: "-a * b" gives unary(-, binary(*, a, b)), while "-a + b"
  // gives binary(+, unary(-, a), b).
  TScriptNode Simple() {
    TScriptNode left;
    if (IsSymbol("-") || IsSymbol("+")) {
      left = Node("unary");
      left.Set("op", tok_.Text);
      Advance();
      left.Children.push_back(Term());
    } else {
      left = Term();
    }
    for (int links = 0;; CountLink(links)) {
      std::string op;
      if (IsSymbol("+") || IsSymbol("-"))
        op = tok_.Text;
      else if (IsWord("or") || IsWord("xor"))
        op = Lower(tok_.Text);
      else
        return left;
      Advance();
      left = Binary(op, std::move(left), Term());
    }
  }

  // Binds tighter than Simple, so "a + b * c" nests the product as the right child of "+".
  TScriptNode Term() {
    TScriptNode left = Factor();
    for (int links = 0;; CountLink(links)) {
      std::string op;
      if (IsSymbol("*") || IsSymbol("/"))
        op = tok_.Text;
      else if (IsWord("div") || IsWord("mod") || IsWord("and") || IsWord("shl") || IsWord("shr"))
        op = Lower(tok_.Text);
      else
        return left;
      Advance();
      left = Binary(op, std::move(left), Factor());
    }
  }

  TScriptNode Factor() {
    Nested nested(*this);
    if (tok_.Kind == TScriptToken::String || tok_.Kind == TScriptToken::Integer) {
      TScriptNode n = Node(tok_.Kind == TScriptToken::String ? "string" : "integer");
      n.Set("value", tok_.Text);
      Advance();
      return n;
    }
    if (AcceptWord("nil")) return Node("nil");
    // "not" takes a Factor, so "not a and b" becomes binary(and, unary(not, a), b); "@" takes a
    // designator, so "@x.y" addresses the member.
    if (IsWord("not") || IsSymbol("@")) {
      TScriptNode n = Node("unary");
      n.Set("op", Lower(tok_.Text));
      const bool address = IsSymbol("@");
      Advance();
      n.Children.push_back(address ? Designator() : Factor());
      return n;
    }
    if (AcceptSymbol("(")) {
      // Parentheses leave no node of their own; grouping shows only in the shape of the tree.
      TScriptNode inner = Expression();
      ExpectSymbol(")");
      return inner;
    }
    if (AcceptSymbol("[")) {
      TScriptNode set = Node("set");
      if (!AcceptSymbol("]")) {
        do set.Children.push_back(Expression());
        while (AcceptSymbol(","));
        ExpectSymbol("]");
      }
      return set;
    }
    if (!IsName()) Fail("expected an expression");
    return Designator();
  }

  // Each "." or "(" wraps the node built so far as the first child, so "a.b(1)" gives call(member
  // b(ident a), integer 1), with arguments after the callee.
  TScriptNode Designator() {
    TScriptNode d = Node("ident");
    d.Set("name", ExpectName("a name"));
    for (int links = 0;; CountLink(links)) {
      if (AcceptSymbol(".")) {
        TScriptNode member = Node("member");
        member.Set("name", ExpectName("a member name"));
        member.Children.push_back(std::move(d));
        d = std::move(member);
      } else if (AcceptSymbol("(")) {
        TScriptNode call = Node("call");
        call.Children.push_back(std::move(d));
        if (!AcceptSymbol(")")) {
          do call.Children.push_back(Expression());
          while (AcceptSymbol(","));
          ExpectSymbol(")");
        }
        d = std::move(call);
      } else {
        return d;
      }
    }
  }

  TScriptLexer lex_;
  TScriptTok tok_;
  // Only Nested changes this; each ParseScript call builds a fresh Parser, so it starts at zero.
  int depth_ = 0;
};

}  // namespace

TScriptNode ParseScript(std::string_view source) { return Parser(source).Script(); }

}  // namespace zym

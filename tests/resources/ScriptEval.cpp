/*
 * Reads back what the script compiler produces. Gunzip inflates the gzip wrapper with zlib,
 * AllElements flattens a subtree depth-first, and ScriptEvaluator walks the XML syntax tree to
 * compute the value of a string expression. Eval dispatches on the element name and resolves
 * identifiers through Result, LineEnding and the script's top-level declarations; it reaches form
 * components through Component. CallFunction and Eval recurse into each other, and results_ holds
 * one slot per function call in progress, so Result always means the innermost call's value so
 * far. Anything outside that subset throws std::runtime_error naming the element.
 */
#include "ScriptEval.h"

#include <zlib.h>

#include <stdexcept>

#include "classes/SameText.h"

namespace zym::test {

namespace {

// An absent attribute gives an empty string, so callers cannot tell absent from empty.
std::string Attr(TXmlElement e, const char* name) {
  const std::string* value = e.Attribute(name);
  return value ? *value : std::string();
}

[[noreturn]] void Unsupported(TXmlElement e, const std::string& why) {
  // name and op are appended back to back; an absent one adds nothing.
  throw std::runtime_error("cannot evaluate <" + e.Name() + " " + Attr(e, "name") + Attr(e, "op") + ">: " + why);
}

void Collect(TXmlElement e, std::vector<TXmlElement>& out) {
  out.push_back(e);
  for (const TXmlElement& child : e.Children()) Collect(child, out);
}

}  // namespace

std::string Gunzip(std::span<const uint8_t> gz) {
  z_stream z{};
  // Window bits 15 plus 16 tell zlib to expect a gzip header and trailer rather than a raw or zlib
  // stream.
  if (inflateInit2(&z, 16 + 15) != Z_OK) throw std::runtime_error("inflateInit2");
  z.next_in = const_cast<Bytef*>(gz.data());
  z.avail_in = static_cast<uInt>(gz.size());
  std::string out;
  int rc = Z_OK;
  // Inflates in 4096-byte chunks until zlib returns anything but Z_OK; Z_BUF_ERROR on truncated
  // input ends the loop too and is then reported as broken.
  while (rc == Z_OK) {
    char chunk[4096];
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
  }
  // The stream is whole only when the trailer was reached and no bytes follow it; inflateEnd runs
  // before the throw, so the zlib state is freed either way.
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) throw std::runtime_error("broken gzip stream");
  return out;
}

std::vector<TXmlElement> AllElements(TXmlElement root) {
  std::vector<TXmlElement> out;
  Collect(root, out);
  return out;
}

TXmlElement ScriptEvaluator::Declaration(const std::string& name) const {
  const std::vector<TXmlElement> top = script_.Document().Children();
  // Expects exactly one top element whose children are the declarations; any other shape finds
  // nothing.
  if (top.size() != 1) return {};
  for (const TXmlElement& d : top[0].Children())
    if (SameText(Attr(d, "name"), name)) return d;
  return {};
}

// Name or Caption of a form component named by an identifier.
std::string ScriptEvaluator::Component(TXmlElement member) const {
  const std::vector<TXmlElement> object = member.Children();
  // Only a member applied directly to an identifier, such as X.Caption, is accepted, and the
  // identifier is looked up among the form's components.
  if (object.size() != 1 || object[0].Name() != "ident") Unsupported(member, "not a component's member");
  const FormObject* c = form_.Find(Attr(object[0], "name"));
  if (!c) Unsupported(member, "the form has no component " + Attr(object[0], "name"));
  const std::string prop = Attr(member, "name");
  if (prop == "Name") return c->name;
  if (prop == "Caption") return c->Prop("Caption");
  // Unsupported is [[noreturn]], so no return statement is needed after it.
  Unsupported(member, "not a text property");
}

std::string ScriptEvaluator::Eval(TXmlElement e) {
  const std::string& kind = e.Name();
  const std::vector<TXmlElement> children = e.Children();
  if (kind == "string") return Attr(e, "value");
  if (kind == "binary") {
    if (Attr(e, "op") != "+" || children.size() != 2) Unsupported(e, "not a concatenation");
    return Eval(children[0]) + Eval(children[1]);
  }
  if (kind == "member") return Component(e);
  // Only an argument-less call of a named function runs it; calls with arguments fall through and
  // fail as not a text.
  if (kind == "call" && children.size() == 1 && children[0].Name() == "ident")
    return CallFunction(Attr(children[0], "name"));
  if (kind != "ident") Unsupported(e, "not a text");
  const std::string name = Attr(e, "name");
  // Outside any function call, Result falls through to the declaration look-up.
  if (SameText(name, "Result") && !results_.empty()) return results_.back();
  if (SameText(name, "LineEnding")) return lineEnding_;
  const TXmlElement d = Declaration(name);
  // A const's value is its first child, evaluated afresh on each use.
  if (d && d.Name() == "const") return Eval(d.Children().at(0));
  if (d && d.Name() == "function") return CallFunction(name);
  Unsupported(e, "unknown name");
}

std::string ScriptEvaluator::CallFunction(const std::string& name) {
  const TXmlElement f = Declaration(name);
  if (!f || f.Name() != "function") throw std::runtime_error("no function " + name);
  const std::vector<TXmlElement> parts = f.Children();
  if (parts.empty() || parts.back().Name() != "block") Unsupported(f, "no body");
  // The empty slot makes a body with no statements return empty text, and makes Result read before
  // any assignment empty as well.
  results_.emplace_back();
  for (const TXmlElement& s : parts.back().Children()) {
    const std::vector<TXmlElement> sides = s.Children();
    if (s.Name() != "assign" || sides[0].Name() != "ident" || !SameText(Attr(sides[0], "name"), "Result"))
      Unsupported(s, "a statement other than Result := ...");
    // Evaluated into a local first because Eval may call other functions, which push onto results_
    // and can reallocate it, so a reference to back() taken earlier could dangle.
    std::string value = Eval(sides[1]);
    results_.back() = std::move(value);
  }
  // Moving the value out and popping the slot unwinds nested calls in order.
  std::string result = std::move(results_.back());
  results_.pop_back();
  return result;
}

}  // namespace zym::test

/*
 * Reads a binary form stream into a tree of FormObject values, with every property value turned
 * into text whatever the object's class. ReadFormTree checks the stream signature and hands the
 * root to ReadObject. ReadObject recurses: for each object it reads the class and name, then the
 * property list with each value rendered by ValueText, then the list of children, and each list
 * ends at its own end marker. Bytes left after the root are an error, and Find and Prop then look
 * up objects and properties in the finished tree.
 */
#include "FormTree.h"

#include "classes/StreamReader.h"

namespace zym::test {

namespace {

// Every integer width is read as 64 bits and printed in decimal. Identifiers and the boolean and
// nil values come back as their identifier text, and sets come back as "[a, b]". Any other value
// type is still skipped so the reader stays on the next property name, and it shows as "?".
std::string ValueText(TReader& r) {
  switch (r.NextValue()) {
    case vaInt8: case vaInt16: case vaInt32: case vaInt64:
      return std::to_string(r.ReadInt64());
    case vaString: case vaLString: case vaWString: case vaUTF8String:
      return r.ReadString();
    case vaIdent: case vaFalse: case vaTrue: case vaNil: case vaNull:
      return r.ReadIdent();
    case vaSet: {
      std::string text = "[";
      // The separator is added only once text holds more than the opening "[", so the first item
      // gets no comma and an empty set gives "[]".
      for (const std::string& item : r.ReadSet()) text += (text.size() > 1 ? ", " : "") + item;
      return text + "]";
    }
    default:
      r.SkipValue();
      return "?";
  }
}

FormObject ReadObject(TReader& r) {
  FormObject o;
  // A byte whose high nibble is 0xF0 is a flags prefix and is consumed only then, through the
  // short-circuit. A child position integer follows it only when ffChildPos is set, and that
  // integer is read and dropped.
  if ((r.PeekByte() & 0xF0) == 0xF0 && (r.ReadByte() & ffChildPos)) r.ReadInteger();
  o.className = r.ReadStr();
  o.name = r.ReadStr();
  while (!r.EndOfList()) {
    const std::string prop = r.ReadStr();
    o.props[prop] = ValueText(r);
  }
  r.ReadListEnd();
  while (!r.EndOfList()) o.children.push_back(ReadObject(r));
  r.ReadListEnd();
  return o;
}

}  // namespace

const FormObject* FormObject::Find(const std::string& objectName) const {
  if (name == objectName) return this;
  for (const FormObject& child : children)
    if (const FormObject* found = child.Find(objectName)) return found;
  return nullptr;
}

std::string FormObject::Prop(const std::string& prop) const {
  const auto it = props.find(prop);
  return it == props.end() ? std::string() : it->second;
}

FormObject ReadFormTree(std::span<const uint8_t> stream) {
  TReader r(stream);
  r.ReadSignature();
  FormObject root = ReadObject(r);
  if (!r.AtEnd()) r.Error("data after the root object");
  return root;
}

}  // namespace zym::test

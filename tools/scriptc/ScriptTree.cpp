/*
 * Serialises a TScriptNode tree to XML text. WriteScriptXml writes the declaration and hands the
 * root to AppendElement, which recurses over the children one depth deeper. Attributes come out in
 * the order they were Set, with values passed through AppendEscaped; element and attribute names
 * are written as given.
 */
#include "tools/scriptc/ScriptTree.h"

namespace zym {

namespace {

// Attribute values keep every character: line ends and tabs as character
// references, which attribute-value normalisation would otherwise turn into
// blanks.
void AppendEscaped(std::string& out, const std::string& value) {
  for (const char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out.push_back(c);
    }
  }
}

void AppendElement(std::string& out, const TScriptNode& node, int depth) {
  // Two spaces per level of depth; a node without children is written self-closing, as in
  // "<nil/>".
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += '<' + node.Element;
  for (const auto& [name, value] : node.Attributes) {
    out += ' ' + name + "=\"";
    AppendEscaped(out, value);
    out += '"';
  }
  if (node.Children.empty()) {
    out += "/>\n";
    return;
  }
  out += ">\n";
  for (const TScriptNode& child : node.Children) AppendElement(out, child, depth + 1);
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += "</" + node.Element + ">\n";
}

}  // namespace

std::string WriteScriptXml(const TScriptNode& root) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  AppendElement(out, root, 0);
  return out;
}

}  // namespace zym

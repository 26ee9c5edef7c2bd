// TXmlTree::Parse over pugixml. The 8-bit text is handed to the reader as
// UTF-8 and every name, text and value comes back in the code page, so that
// characters outside ASCII survive and character references are decoded.
#include <pugixml.hpp>

#include <algorithm>
#include <vector>

#include "base/zymFormat.h"
#include "platform/AnsiText.h"
#include "platform/xml/XmlTree.h"

namespace zym {

namespace {

bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

std::string OwnText(const pugi::xml_node& element) {
  std::string text;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  return Utf8ToAnsi(text);
}

void AddElement(TXmlTree& tree, size_t index, const pugi::xml_node& element) {
  TXmlTree::TNode& node = tree.Node(index);
  node.Text = OwnText(element);
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
    node.Attributes.emplace_back(Utf8ToAnsi(a.name()), Utf8ToAnsi(a.value()));
}

// True when the document holds text of its own beside its elements.
bool HasTextOutsideElements(const pugi::xml_document& doc) {
  for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling())
    if ((node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) && !IsBlank(node.value())) return true;
  return false;
}

// Walks the reader's elements in document order without recursion.
void CopyElements(TXmlTree& tree, const pugi::xml_document& doc) {
  std::vector<size_t> open;  // tree indexes of the elements whose subtree is being walked
  pugi::xml_node current = doc.first_child();
  while (current) {
    if (current.type() == pugi::node_element) {
      const size_t index = tree.Open(Utf8ToAnsi(current.name()));
      AddElement(tree, index, current);
      if (current.first_child()) {
        open.push_back(index);
        current = current.first_child();
        continue;
      }
      tree.Close(index);
    }
    while (!current.next_sibling() && !open.empty()) {
      current = current.parent();
      tree.Close(open.back());
      open.pop_back();
    }
    current = current.next_sibling();
  }
}

}  // namespace

// Read as a fragment: the reader's document mode drops text beside the
// document element silently.
TXmlTree TXmlTree::Parse(std::string_view ansiText) {
  TXmlTree tree;
  bool textOutside = false;
  if (!HoldsNoElement(ansiText)) {
    const std::string utf8 = AnsiToUtf8(ansiText);
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_buffer(utf8.data(), utf8.size(),
                                                          pugi::parse_default | pugi::parse_fragment,
                                                          pugi::encoding_utf8);
    if (!result) throw EXmlError(Format("%s at offset %d", result.description(), static_cast<int>(result.offset)));
    CopyElements(tree, doc);
    textOutside = HasTextOutsideElements(doc);
  }
  tree.CloseDocument(textOutside);
  return tree;
}

}  // namespace zym

/*
 * Builds and reads the flat node array of a parsed XML tree. Node 0 is the nameless document. A
 * reader appends nodes with Open in document order, then calls Close on each once its subtree is
 * complete. Element handles are a tree pointer and an index, and they walk the array by jumping
 * over whole subtrees through End. Name searches compare lower-cased keys.
 */
#include "platform/xml/XmlTree.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "platform/AnsiText.h"

namespace zym {

// Node 0 stands for the document; CloseDocument closes it last, so its End covers every node
// appended.
TXmlTree::TXmlTree() { nodes_.push_back(TNode{}); }

// The key is taken before the name is moved out. The returned index is what the reader later
// passes to Close.
size_t TXmlTree::Open(std::string name) {
  TNode node;
  node.NameKey = AnsiLowerCase(name);
  node.Name = std::move(name);
  nodes_.push_back(std::move(node));
  return nodes_.size() - 1;
}

bool TXmlTree::HoldsNoElement(std::string_view text) {
  // Markup that is no element, each with what ends it.
  static constexpr std::pair<std::string_view, std::string_view> kOther[] = {
      {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}};
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
    const std::string_view rest = text.substr(at);
    // find_if takes the first match, so the comment and CDATA prefixes, listed first, win over the
    // bare "<!". That keeps a ">" inside a comment from ending it.
    const auto other = std::find_if(std::begin(kOther), std::end(kOther),
                                    [&](const auto& markup) { return rest.starts_with(markup.first); });
    if (other == std::end(kOther)) {
      const unsigned char next = rest.size() > 1 ? static_cast<unsigned char>(rest[1]) : 0;
      // Only a name-start character after "<" opens an element. Text like "a < b" or "</x" is
      // stepped over one character at a time.
      if (std::isalpha(next) || next == '_' || next == ':' || next >= 0x80) return false;
      ++at;
      continue;
    }
    const size_t end = text.find(other->second, at + other->first.size());
    // Unterminated markup such as "<!-- x" leaves nothing more to scan, so the text counts as
    // holding no element.
    if (end == std::string_view::npos) return true;
    at = end + other->second.size();
  }
  return true;
}

void TXmlTree::CloseDocument(bool textOutsideElements) {
  Close(0);
  // With the document closed, its children are exactly the top-level elements.
  const size_t elements = Document().Children().size();
  if (elements > 1) throw EXmlError("More than one document element");
  if (elements == 1 && textOutsideElements) throw EXmlError("Text outside the document element");
}

const std::string& TXmlElement::Name() const { return tree_->Node(index_).Name; }

const std::string& TXmlElement::Text() const { return tree_->Node(index_).Text; }

const std::string* TXmlElement::Attribute(std::string_view name) const {
  const std::string key = AnsiLowerCase(name);
  for (const auto& [attrName, value] : tree_->Node(index_).Attributes)
    if (AnsiLowerCase(attrName) == key) return &value;
  return nullptr;
}

std::vector<TXmlElement> TXmlElement::Children() const {
  std::vector<TXmlElement> children;
  const size_t end = tree_->Node(index_).End;
  // Each step lands on the child's End, which is its next sibling. With nodes doc(End 4), root(End
  // 4), a(End 3), b(End 4), the document's children are [root] and root's are [a, b].
  for (size_t i = index_ + 1; i < end; i = tree_->Node(i).End) children.push_back(TXmlElement(tree_, i));
  return children;
}

TXmlElement TXmlElement::FindDescendantOutside(std::string_view name, std::string_view skipped) const {
  const std::string key = AnsiLowerCase(name);
  const std::string skippedKey = AnsiLowerCase(skipped);
  const size_t end = tree_->Node(index_).End;
  for (size_t i = index_ + 1; i < end;) {
    const auto& node = tree_->Node(i);
    // This check runs before the name match, so an element named both ways is passed over. Jumping
    // to End skips everything inside it.
    if (node.NameKey == skippedKey) {
      i = node.End;
      continue;
    }
    if (node.NameKey == key) return TXmlElement(tree_, i);
    ++i;
  }
  return {};
}

TXmlElement TXmlElement::FindDescendant(std::string_view name) const {
  const std::string key = AnsiLowerCase(name);
  const size_t end = tree_->Node(index_).End;
  // Plain index order is depth-first document order, because nodes are stored that way.
  for (size_t i = index_ + 1; i < end; ++i)
    if (tree_->Node(i).NameKey == key) return TXmlElement(tree_, i);
  return {};
}

}  // namespace zym

#include "platform/xml/XmlTree.h"

#include "platform/AnsiText.h"

namespace zym {

TXmlTree::TXmlTree() { nodes_.push_back(TNode{}); }

size_t TXmlTree::Open(std::string name) {
  TNode node;
  node.NameKey = AnsiLowerCase(name);
  node.Name = std::move(name);
  nodes_.push_back(std::move(node));
  return nodes_.size() - 1;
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
  for (size_t i = index_ + 1; i < end; i = tree_->Node(i).End) children.push_back(TXmlElement(tree_, i));
  return children;
}

TXmlElement TXmlElement::FindDescendant(std::string_view name) const {
  const std::string key = AnsiLowerCase(name);
  const size_t end = tree_->Node(index_).End;
  for (size_t i = index_ + 1; i < end; ++i)
    if (tree_->Node(i).NameKey == key) return TXmlElement(tree_, i);
  return {};
}

}  // namespace zym

#pragma once
// A parsed XML text as a tree of elements with names, own text and
// attributes. Names are searched without regard to case (the code page's
// lower-casing). Texts are 8-bit text in the process ANSI code page.
//
// The elements are kept in one array in document order, each knowing where
// its subtree ends, so that walking and freeing the tree never recurse, how
// deep the text may nest.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/zymExceptions.h"

namespace zym {

ZYM_DECLARE_ERROR(EXmlError, EzymError);

class TXmlTree;

// A light handle on one element of a TXmlTree; empty when a search failed.
// Valid as long as its tree lives.
class TXmlElement {
 public:
  TXmlElement() = default;
  explicit operator bool() const { return tree_ != nullptr; }

  const std::string& Name() const;
  // The element's own text: its text and CDATA children joined, as written.
  const std::string& Text() const;
  // The attribute's value, or nullptr when the element has none of that name
  // (compared without regard to case).
  const std::string* Attribute(std::string_view name) const;

  std::vector<TXmlElement> Children() const;
  // The first element named `name` among the descendants, depth-first in
  // document order, compared without regard to case.
  TXmlElement FindDescendant(std::string_view name) const;
  // The same, passing over the elements named `skipped` and all inside them.
  TXmlElement FindDescendantOutside(std::string_view name, std::string_view skipped) const;

 private:
  friend class TXmlTree;
  TXmlElement(const TXmlTree* tree, size_t index) : tree_(tree), index_(index) {}
  const TXmlTree* tree_ = nullptr;
  size_t index_ = 0;
};

class TXmlTree {
 public:
  // Parses the text. A text without any element (blank, or text, comments
  // and declarations only) gives a tree without elements; a text that is not
  // well-formed XML raises EXmlError with the reader's description, and so
  // does text or a second element beside the document element.
  static TXmlTree Parse(std::string_view ansiText);

  // The document: the nameless parent of the top-level element.
  TXmlElement Document() const { return TXmlElement(this, 0); }

  struct TNode {
    std::string Name;
    std::string NameKey;  // lower-cased, for searches
    std::string Text;
    std::vector<std::pair<std::string, std::string>> Attributes;
    size_t End = 0;  // one past the last node of this node's subtree
  };

  // Building a tree (used by the platform's reader): nodes are appended in
  // document order; Close ends the subtree of the node most recently opened.
  size_t Open(std::string name);
  void Close(size_t index) { nodes_[index].End = nodes_.size(); }
  // True when the text holds no element: blank, or text, comments,
  // declarations and processing instructions only. Such a text is an empty
  // tree for every reader, whatever else it holds.
  static bool HoldsNoElement(std::string_view text);
  // Ends the document that a reader read as a fragment, with or without text
  // outside its elements: one element and nothing else beside it is a
  // document, no element at all an empty one; anything else raises EXmlError.
  void CloseDocument(bool textOutsideElements);
  TNode& Node(size_t index) { return nodes_[index]; }
  const TNode& Node(size_t index) const { return nodes_[index]; }

 private:
  TXmlTree();
  std::vector<TNode> nodes_;
};

}  // namespace zym

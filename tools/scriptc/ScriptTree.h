#pragma once
// The syntax tree of a form script as XML elements: one element per
// declaration, statement and expression (the format is described in
// FORMAT.md beside this file).
#include <string>
#include <utility>
#include <vector>

#include "base/zymExceptions.h"

namespace zym {

// Malformed script source: "line N: what".
ZYM_DECLARE_ERROR(EScriptError, EzymError);

struct TScriptNode {
  std::string Element;
  std::vector<std::pair<std::string, std::string>> Attributes;  // in writing order; values UTF-8
  std::vector<TScriptNode> Children;

  TScriptNode& Set(std::string name, std::string value) {
    Attributes.emplace_back(std::move(name), std::move(value));
    return *this;
  }
};

// The tree as a UTF-8 XML document, one element per line, indented by depth.
std::string WriteScriptXml(const TScriptNode& root);

}  // namespace zym

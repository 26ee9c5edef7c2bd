#pragma once
// A binary form stream read back as plain objects with their property values
// as text, whatever their classes: how the tests look at a compiled form
// without the classes the host's form engine has.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace zym::test {

struct FormObject {
  std::string className, name;
  std::map<std::string, std::string> props;  // integers in decimal, sets as "[a, b]"
  std::vector<FormObject> children;

  // The object of that name, this one or any below, depth-first; nullptr when none.
  const FormObject* Find(const std::string& objectName) const;
  // The property's text; empty when the stream does not carry it.
  std::string Prop(const std::string& prop) const;
};

// EReadError on a malformed stream.
FormObject ReadFormTree(std::span<const uint8_t> stream);

}  // namespace zym::test

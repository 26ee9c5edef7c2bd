#pragma once
// Reads the options form's script as the host is given it (a gzip-compressed
// XML syntax tree) and evaluates its string expressions the way the host's
// engine would: literals, constants, "+" concatenation, the host's line
// ending, the Name and Caption of the form's components, and functions that
// build their Result from such expressions.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "FormTree.h"
#include "platform/xml/XmlTree.h"

namespace zym::test {

// The content of a gzip stream; std::runtime_error when it is broken.
std::string Gunzip(std::span<const uint8_t> gz);

// Every element of the subtree, itself first, in document order.
std::vector<TXmlElement> AllElements(TXmlElement root);

class ScriptEvaluator {
 public:
  // `script` is the parsed tree, `form` the compiled form whose components
  // the script names; both must outlive the evaluator.
  ScriptEvaluator(const TXmlTree& script, const FormObject& form, std::string lineEnding)
      : script_(script), form_(form), lineEnding_(std::move(lineEnding)) {}

  // std::runtime_error naming the element it cannot evaluate as text.
  std::string Eval(TXmlElement expression);
  // Runs a function whose body assigns Result only.
  std::string CallFunction(const std::string& name);

  // The top-level declaration (const, var, procedure, function) of that name.
  TXmlElement Declaration(const std::string& name) const;

 private:
  std::string Component(TXmlElement member) const;

  const TXmlTree& script_;
  const FormObject& form_;
  std::string lineEnding_;
  std::vector<std::string> results_;  // Result of each function being run
};

}  // namespace zym::test

#pragma once
// Custom commands a module offers the host, kept and reported by the core;
// running one reaches the module as a command the core does not handle.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zym {

struct TzymPluginCustomCmd {
  std::string Text1, Text2, Text3;
  bool Flag1 = false;
  bool Flag2 = false;
};

class TzymPluginCustomCmdList {
 public:
  TzymPluginCustomCmd& Add(TzymPluginCustomCmd cmd);
  int Count() const { return static_cast<int>(items_.size()); }
  const TzymPluginCustomCmd& Items(int index) const { return *items_.at(index); }
  void Clear() { items_.clear(); }

  // "Text1|Text2|Text3|Flag1|Flag2" per command, flags as 1 or 0, every line
  // ending in CR LF.
  std::string Text() const;
  // Appends the commands of a text in that form; lines with fewer than five
  // fields are skipped, a flag is set only by exactly "1".
  void AppendFromText(std::string_view text);

 private:
  std::vector<std::unique_ptr<TzymPluginCustomCmd>> items_;
};

}  // namespace zym

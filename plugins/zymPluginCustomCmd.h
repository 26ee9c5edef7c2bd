#pragma once
// Custom commands a module offers the host, kept and reported by the core;
// running one reaches the module as a command the core does not handle.
// The list is read by GetModuleInfo while commands may add to it, so every
// access takes its lock and items are handed out as copies.
#include <mutex>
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
  void Add(TzymPluginCustomCmd cmd);
  int Count() const;
  TzymPluginCustomCmd Items(int index) const;
  void Clear();

  // "Text1|Text2|Text3|Flag1|Flag2" per command, flags as 1 or 0, every line
  // ending in CR LF.
  std::string Text() const;
  // Appends the commands of a text in that form; lines with fewer than five
  // fields are skipped, a flag is set only by exactly "1".
  void AppendFromText(std::string_view text);

 private:
  mutable std::mutex lock_;
  std::vector<TzymPluginCustomCmd> items_;
};

}  // namespace zym

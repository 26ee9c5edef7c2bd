#include "plugins/zymPluginCustomCmd.h"

#include "plugins/zymPluginText.h"

namespace zym {

TzymPluginCustomCmd& TzymPluginCustomCmdList::Add(TzymPluginCustomCmd cmd) {
  items_.push_back(std::make_unique<TzymPluginCustomCmd>(std::move(cmd)));
  return *items_.back();
}

std::string TzymPluginCustomCmdList::Text() const {
  std::string text;
  for (const auto& c : items_)
    text += c->Text1 + "|" + c->Text2 + "|" + c->Text3 + "|" + (c->Flag1 ? "1" : "0") + "|" +
            (c->Flag2 ? "1" : "0") + "\r\n";
  return text;
}

void TzymPluginCustomCmdList::AppendFromText(std::string_view text) {
  for (const std::string& line : SplitLines(text)) {
    std::vector<std::string> f = SplitFields(line, '|');
    if (f.size() < 5) continue;
    Add({f[0], f[1], f[2], f[3] == "1", f[4] == "1"});
  }
}

}  // namespace zym

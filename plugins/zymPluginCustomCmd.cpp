/*
 * Holds a module's custom commands under one mutex and converts them to and from their
 * bar-separated line text. Readers get copies, so an item already handed out stays valid while
 * other threads clear or append.
 */
#include "plugins/zymPluginCustomCmd.h"

#include <iterator>

#include "plugins/zymPluginText.h"

namespace zym {

void TzymPluginCustomCmdList::Add(TzymPluginCustomCmd cmd) {
  std::lock_guard<std::mutex> g(lock_);
  items_.push_back(std::move(cmd));
}

int TzymPluginCustomCmdList::Count() const {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<int>(items_.size());
}

TzymPluginCustomCmd TzymPluginCustomCmdList::Items(int index) const {
  std::lock_guard<std::mutex> g(lock_);
  // An index outside the list throws std::out_of_range from at().
  return items_.at(static_cast<size_t>(index));
}

void TzymPluginCustomCmdList::Clear() {
  std::lock_guard<std::mutex> g(lock_);
  items_.clear();
}

std::string TzymPluginCustomCmdList::Text() const {
  std::lock_guard<std::mutex> g(lock_);
  std::string text;
  for (const auto& c : items_)
    text += c.Text1 + "|" + c.Text2 + "|" + c.Text3 + "|" + (c.Flag1 ? "1" : "0") + "|" + (c.Flag2 ? "1" : "0") +
            "\r\n";
  return text;
}

// The whole text goes in at once, so a reader sees all of its commands or none.
void TzymPluginCustomCmdList::AppendFromText(std::string_view text) {
  // Parsing happens before the lock is taken, so readers wait only for the insert.
  std::vector<TzymPluginCustomCmd> added;
  for (const std::string& line : SplitLines(text)) {
    std::vector<std::string> f = SplitFields(line, '|');
    if (f.size() < 5) continue;
    // Fields after the fifth are ignored.
    added.push_back({f[0], f[1], f[2], f[3] == "1", f[4] == "1"});
  }
  std::lock_guard<std::mutex> g(lock_);
  items_.insert(items_.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
}

}  // namespace zym

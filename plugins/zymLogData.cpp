#include "plugins/zymLogData.h"

#include <cstring>

namespace zym {

std::string BuildLogLine(int kind, std::string_view title, std::string_view message, bool mark) {
  std::string line(1, static_cast<char>((kind + 1) | (mark ? 0x80 : 0)));
  if (!title.empty()) line.append(title).append(". ");
  for (char c : message) line += (c == '\r' || c == '\n') ? ' ' : c;
  return line;
}

void TLogDataList::WriteOutRepeats() {
  if (lines_.empty() || lines_.back().Repeats <= 0) return;
  Line& last = lines_.back();
  last.Text += " x" + std::to_string(last.Repeats + 1);
  last.Repeats = 0;
}

void TLogDataList::Add(const std::string& line) {
  WriteGuard guard(lock_);
  if (!lines_.empty() && lines_.back().Text == line) {
    ++lines_.back().Repeats;
    return;
  }
  WriteOutRepeats();
  lines_.push_back({line, 0});
  while (lines_.size() > static_cast<size_t>(MaxLines)) lines_.pop_front();
}

int TLogDataList::Count() {
  ReadGuard guard(lock_);
  return static_cast<int>(lines_.size());
}

std::string TLogDataList::TextLocked() const {
  std::string text;
  for (const Line& l : lines_) text.append(l.Text).append("\r\n");
  return text;
}

std::string TLogDataList::Text() {
  WriteGuard guard(lock_);
  WriteOutRepeats();
  return TextLocked();
}

int32_t TLogDataList::Fetch(uint8_t* buffer, int32_t capacity, int32_t& totalLength) {
  WriteGuard guard(lock_);
  WriteOutRepeats();
  const std::string text = TextLocked();
  totalLength = static_cast<int32_t>(text.size());
  if (text.empty()) return 0;
  if (capacity == 0) {
    lines_.clear();
    return 0;
  }
  if (!buffer || capacity < 0 || text.size() > static_cast<size_t>(capacity)) return 0;
  std::memcpy(buffer, text.data(), text.size());
  lines_.clear();
  return totalLength;
}

}  // namespace zym

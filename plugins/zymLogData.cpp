/*
 * Builds log lines and queues them under a reader-writer lock; Add folds and trims under the write
 * lock, Count and Text read under the shared lock, and Fetch renders and empties under one write
 * lock so no line slips in between.
 */
#include "plugins/zymLogData.h"

#include <cstring>

namespace zym {

std::string BuildLogLine(int kind, std::string_view title, std::string_view message, bool mark) {
  // Kind 2 with the mark gives the byte 0x83.
  std::string line(1, static_cast<char>((kind + 1) | (mark ? 0x80 : 0)));
  if (!title.empty()) line.append(title).append(". ");
  for (char c : message) line += (c == '\r' || c == '\n') ? ' ' : c;
  return line;
}

void TLogDataList::Add(const std::string& line) {
  WriteGuard guard(lock_);
  // Only the newest line is compared, so A, B, A stays three lines.
  if (!lines_.empty() && lines_.back().Text == line) {
    ++lines_.back().Repeats;
    return;
  }
  lines_.push_back({line, 0});
  while (lines_.size() > static_cast<size_t>(MaxLines)) lines_.pop_front();
}

int TLogDataList::Count() {
  ReadGuard guard(lock_);
  return static_cast<int>(lines_.size());
}

// The repeat count is shown, never stored into the line: a fetch that is
// refused leaves the line as it was, so later repeats still fold into it.
std::string TLogDataList::TextLocked() const {
  std::string text;
  for (const Line& l : lines_) {
    text.append(l.Text);
    // Repeats 2 shows as " x3": the printed count includes the first occurrence.
    if (l.Repeats > 0) text.append(" x").append(std::to_string(l.Repeats + 1));
    text.append("\r\n");
  }
  return text;
}

std::string TLogDataList::Text() {
  ReadGuard guard(lock_);
  return TextLocked();
}

int32_t TLogDataList::Fetch(uint8_t* buffer, int32_t capacity, int32_t& totalLength) {
  WriteGuard guard(lock_);
  const std::string text = TextLocked();
  totalLength = static_cast<int32_t>(text.size());
  if (text.empty()) return 0;
  if (capacity == 0) {
    lines_.clear();
    return 0;
  }
  // TotalLength is already set, so a refused caller still learns the size it needs.
  if (!buffer || capacity < 0 || text.size() > static_cast<size_t>(capacity)) return 0;
  std::memcpy(buffer, text.data(), text.size());
  lines_.clear();
  return totalLength;
}

}  // namespace zym

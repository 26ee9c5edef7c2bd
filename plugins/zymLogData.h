#pragma once
// The module's queue of log lines for the host. Identical consecutive lines
// are folded into one with a repeat count; a full queue drops its oldest lines.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/RWLock.h"

namespace zym {

// One queued line: kind byte (kind + 1, plus 0x80 when marked), the title
// and ". " when there is a title, then the message with CR and LF as blanks.
std::string BuildLogLine(int kind, std::string_view title, std::string_view message, bool mark);

class TLogDataList {
 public:
  explicit TLogDataList(int32_t maxLines) : MaxLines(maxLines) {}

  const int32_t MaxLines;

  void Add(const std::string& line);
  int Count();
  // The whole log text, each line followed by CR LF and a repeated line
  // by " x" and its count.
  std::string Text();

  // Copies the whole text into Buffer when it fits and empties the queue;
  // returns the bytes copied. TotalLength gets the length of the whole text.
  // A zero Capacity discards the lines; a buffer too small keeps them.
  int32_t Fetch(uint8_t* buffer, int32_t capacity, int32_t& totalLength);

 private:
  struct Line {
    std::string Text;
    int32_t Repeats = 0;  // additional occurrences of this line
  };
  std::string TextLocked() const;

  RWLock lock_;
  // A deque: the oldest line leaves from the front when the queue is full.
  std::deque<Line> lines_;
};

}  // namespace zym

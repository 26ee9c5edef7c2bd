#pragma once
// plughost's lines on stderr: the plug-in's log and plughost's own, up to
// --log-level, and the trace of the frames. Any thread; each line is written
// whole.
#include <mutex>
#include <string>

#include "setup/Options.h"

namespace plughost {

class THostLog {
 public:
  explicit THostLog(TLogLevel level) : level_(level) {}

  // "error: text", "warning: text" or "info: text" when the level lets it through.
  void Print(int kind, const std::string& text);
  // plughost's own line: "plughost: text" at that kind.
  void Own(int kind, const std::string& text) { Print(kind, "plughost: " + text); }
  // "word: text", whatever the level.
  void PrintLine(const char* word, const std::string& text);

 private:
  const TLogLevel level_;
  std::mutex lock_;
};

}  // namespace plughost

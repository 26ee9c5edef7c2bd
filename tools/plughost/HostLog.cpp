/*
 * Writes log lines to stderr, filtered by level, each under a mutex and flushed at once.
 */
#include "HostLog.h"

#include <cstdio>

#include "zymplugin.h"

namespace plughost {

namespace {

const char* KindWord(int kind) {
  return kind == ZYM_LOG_ERROR ? "error" : kind == ZYM_LOG_WARNING ? "warning" : "info";
}

}  // namespace

void THostLog::Print(int kind, const std::string& text) {
  // A kind numerically above the level is dropped; PrintLine has no filter.
  if (kind > static_cast<int>(level_)) return;
  PrintLine(KindWord(kind), text);
}

void THostLog::PrintLine(const char* word, const std::string& text) {
  std::lock_guard<std::mutex> guard(lock_);
  std::fprintf(stderr, "%s: %s\n", word, text.c_str());
  std::fflush(stderr);
}

}  // namespace plughost

/*
 * Splits host text into lines and bar-separated fields and trims it. Each piece is copied out of
 * the view into a new string, so the results do not depend on the input staying alive.
 */
#include "plugins/zymPluginText.h"

namespace zym {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The loop stops once start reaches the end, so "" gives no lines and a final break adds no
  // empty line.
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    // Only CR followed by LF skips two characters, so "a\n\rb" is LF then CR, two breaks, giving
    // "a", "" and "b".
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

std::vector<std::string> SplitFields(std::string_view text, char sep) {
  std::vector<std::string> fields;
  if (text.empty()) return fields;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(sep, start);
    if (end == std::string_view::npos) {
      // Only a nonempty remainder is added, so "a|b|" gives two fields while "a||b" keeps its
      // empty middle field.
      if (start < text.size()) fields.emplace_back(text.substr(start));
      return fields;
    }
    fields.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Bytes are compared as unsigned char so that codes above 0x7F are never taken for control
// characters and trimmed.
std::string Trim(std::string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
  return std::string(text.substr(first, last - first));
}

}  // namespace zym

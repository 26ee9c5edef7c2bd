#pragma once
// Comparison of names without regard to case, in the process code page.
#include <string_view>

#include "platform/AnsiText.h"

namespace zym {

inline bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AnsiLowerChar(a[i]) != AnsiLowerChar(b[i])) return false;
  return true;
}

}  // namespace zym

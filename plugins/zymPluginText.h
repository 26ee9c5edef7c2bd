#pragma once
// Small text helpers for the line-and-bar text forms the host exchanges with
// the module (parser items, custom commands, data-source lines).
#include <string>
#include <string_view>
#include <vector>

namespace zym {

// Lines separated by CR LF, LF or CR; a final line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);

// Fields separated by Sep; one trailing empty field (text ending in Sep) is
// not counted, so "a|b|" has two fields and "" has none.
std::vector<std::string> SplitFields(std::string_view text, char sep);

// Removes characters with codes 0x20 and below at both ends.
std::string Trim(std::string_view text);

}  // namespace zym

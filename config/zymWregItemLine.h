#pragma once
// One line of the settings store's item list: which property is persisted
// and where. "path,location;comment": path is a dotted property path;
// location is "sub\key\value name", its last part naming the value.
#include <string>
#include <string_view>

namespace zym {

struct TWregItemLine {
  bool ignored = true;        // blank, comment, or no property path
  std::string propertyPath;   // trimmed
  std::string location;       // cut at its first ";", not trimmed again
  std::string subKey;         // backslash-separated; empty for none
  std::string valueName;
};

TWregItemLine ParseItemLine(std::string_view line);

// Trims both ends of everything up to and including the blank (codes 0 to 32).
std::string_view TrimItemText(std::string_view text);

// Registry key of a line: the base path without its trailing backslash,
// then the line's sub-key.
std::string ItemKeyPath(std::string_view registryPath, std::string_view subKey);

// INI section of a line. useCommon: an otherwise empty section under a prefix
// without a trailing "\" or "/" becomes "Common" (load, save and value
// listing); delete and key listing address the bare prefix.
std::string ItemIniSection(std::string_view subKey, std::string_view prefix, bool useCommon);

}  // namespace zym

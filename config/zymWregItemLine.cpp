/*
 * Parses one item line into its property path, sub-key and value name, and builds the registry key
 * path and INI section that the line's place maps to. NormaliseLocation and TrimItemText clean the
 * raw text before it is split.
 */
#include "config/zymWregItemLine.h"

namespace zym {

namespace {

// Runs of backslashes become one; then one leading backslash goes.
std::string NormaliseLocation(std::string_view location) {
  // Example: "\Win\\\Pos\Left" collapses to "\Win\Pos\Left", then loses its leading backslash to
  // give "Win\Pos\Left".
  std::string out;
  for (char c : location)
    if (!(c == '\\' && !out.empty() && out.back() == '\\')) out.push_back(c);
  if (!out.empty() && out.front() == '\\') out.erase(0, 1);
  return out;
}

}  // namespace

std::string_view TrimItemText(std::string_view s) {
  while (!s.empty() && static_cast<uint8_t>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<uint8_t>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

TWregItemLine ParseItemLine(std::string_view raw) {
  TWregItemLine item;
  std::string_view line = TrimItemText(raw);
  if (line.empty() || line.front() == ';') return item;

  // A comma separates path from location; only when there is none does the first ";" act as the
  // separator, so "Width;Main\W" gives location "Main\W".
  size_t sep = line.find(',');
  if (sep == std::string_view::npos) sep = line.find(';');
  item.propertyPath = std::string(TrimItemText(line.substr(0, sep)));
  std::string_view location = sep == std::string_view::npos ? std::string_view() : TrimItemText(line.substr(sep + 1));
  location = location.substr(0, location.find(';'));
  item.location = std::string(location);
  // A line with no property path stays ignored, though its location has already been stored.
  if (item.propertyPath.empty()) return item;
  item.ignored = false;

  std::string normal = NormaliseLocation(location);
  // Example: "Form\Main\Left" gives sub-key "Form\Main" and value name "Left"; a location without
  // a backslash is all value name.
  size_t last = normal.find_last_of('\\');
  if (last == std::string::npos) {
    item.valueName = normal;
  } else {
    item.subKey = normal.substr(0, last);
    item.valueName = normal.substr(last + 1);
  }
  return item;
}

std::string ItemKeyPath(std::string_view registryPath, std::string_view subKey) {
  std::string path(registryPath);
  // Only one trailing backslash is removed before the sub-key is appended.
  if (!path.empty() && path.back() == '\\') path.pop_back();
  if (!subKey.empty()) path.append("\\").append(subKey);
  return path;
}

std::string ItemIniSection(std::string_view subKey, std::string_view prefixIn, bool useCommon) {
  std::string section(subKey);
  std::string prefix(prefixIn);
  bool endsInSeparator = !prefix.empty() && (prefix.back() == '/' || prefix.back() == '\\');
  // Example: an empty sub-key under prefix "App" gives "App.Common", under "App\" gives "App", and
  // with no prefix gives "Common".
  if (useCommon && section.empty() && !endsInSeparator) section = "Common";
  if (endsInSeparator) prefix.pop_back();
  if (!prefix.empty()) section = section.empty() ? prefix : prefix + "." + section;
  // Backslashes from both sub-key and prefix become dots, so sub-key "Form\Main" under "App" gives
  // "App.Form.Main".
  for (char& c : section)
    if (c == '\\') c = '.';
  return section;
}

}  // namespace zym

/*
 * Builds names and folders for a module's data: text becomes file-name-safe segments, the
 * configuration id and application name are cut out of the section prefix and registry path, and
 * ModuleDataPath joins them under the application data folder.
 */
#include "plugins/zymModulePaths.h"

#include <filesystem>

#include "plugins/zymPluginText.h"

namespace zym {

namespace {
std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

std::string WithDelim(std::string path) {
  if (!path.empty() && path.back() != PathDelim) path += PathDelim;
  return path;
}
}  // namespace

std::string MakeFileName(std::string_view text, char replacement) {
  std::string r(text);
  for (char& c : r)
    if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) c = replacement;
  // "com1" and "Lpt" get a leading "_"; any name merely starting with COM or LPT is caught too.
  const std::string up = Upper(r);
  if (up.rfind("COM", 0) == 0 || up.rfind("LPT", 0) == 0 || up == "CON" || up == "AUX" ||
      up == "PRN" || up == "NUL")
    r.insert(r.begin(), '_');
  return r;
}

std::string MakePathSegment(std::string_view text, char replacement) {
  std::string r = MakeFileName(text, replacement);
  // A segment of dots only, such as "..", becomes "__" so it cannot name the current or parent
  // folder.
  if (!r.empty() && r.find_first_not_of('.') == std::string::npos) r.assign(r.size(), '_');
  return r;
}

std::string ConfigIdFromPrefix(std::string_view prefix) {
  // "{cfg: abc }rest" gives "abc"; without a "{" ahead of the first "}" the id is empty.
  std::string id = Trim(prefix.substr(0, prefix.find('}')));
  const size_t brace = id.find('{');
  if (brace == std::string::npos) return {};
  id = Trim(std::string_view(id).substr(brace + 1));
  const size_t colon = id.find(':');
  if (colon != std::string::npos) id = Trim(std::string_view(id).substr(colon + 1));
  return id;
}

std::string AppNameFromRegistryPath(std::string_view registryPath) {
  size_t start = 0;
  // "Software\Co\Group\App\Sub" gives "App": three separators are skipped, and fewer than three
  // give an empty name.
  for (int field = 0; field < 3; ++field) {
    const size_t sep = registryPath.find('\\', start);
    if (sep == std::string_view::npos) return {};
    start = sep + 1;
  }
  return Trim(registryPath.substr(start, registryPath.find('\\', start) - start));
}

std::string AppDataPath(std::string_view registryPath, std::string_view fallbackFolder) {
  const std::string common = CommonAppDataFolder();
  if (common.empty()) return WithDelim(std::string(fallbackFolder));
  const std::string name = MakePathSegment(AppNameFromRegistryPath(registryPath), ' ');
  return name.empty() ? common : WithDelim(common + name);
}

std::string ModuleDataPath(std::string_view base, std::string_view folder,
                           std::string_view configId, std::string_view name) {
  const std::string id = MakePathSegment(configId, '-');
  std::string sub;
  // "*" puts the module folder directly under Base; an empty Folder uses the config id alone, any
  // other gives Folder, then the id.
  if (folder == "*")
    sub.clear();
  else if (folder.empty())
    sub = id;
  else
    sub = std::string(folder) + PathDelim + id;
  std::string path = WithDelim(std::string(base));
  if (!sub.empty()) path = WithDelim(path + sub);
  return WithDelim(path + MakePathSegment(name, '-'));
}

void ForceDirectories(const std::string& path) {
  std::error_code ec;
  // Failure is reported through the error code only, so callers never see an exception from here.
  std::filesystem::create_directories(path, ec);
}

}  // namespace zym

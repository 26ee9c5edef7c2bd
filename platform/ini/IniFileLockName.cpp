/*
 * Turns an INI file path into a lock name, then into the system object name; both platform locks
 * apply these two steps in that order.
 */
#include "platform/ini/IniFileLock.h"

#include "base/zymFormat.h"
#include "platform/AnsiText.h"

namespace zym {

namespace {

// File and object names are limited in length.
constexpr size_t kMaxNamePart = 200;

}  // namespace

std::string IniFileLockName(std::string_view iniPath) {
  std::string name = AnsiLowerCase(iniPath);
  for (char& c : name)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) c = '_';
  return name;
}

std::string IniFileLockObjectName(const std::string& lockName) {
  std::string name = lockName;
  if (name.size() > kMaxNamePart) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (char c : lockName) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    // 191 characters of the name plus "_" and eight hex digits give exactly 200.
    name = lockName.substr(0, kMaxNamePart - 9) + Format("_%08X", hash);
  }
  return "Optex_MMF_" + name;
}

}  // namespace zym

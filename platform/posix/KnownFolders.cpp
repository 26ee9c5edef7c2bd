/*
 * Returns the first XDG_DATA_DIRS entry if it is absolute, otherwise /usr/local/share, always with
 * a trailing slash.
 */
#include "platform/KnownFolders.h"

#include <cstdlib>
#include <string_view>

namespace zym {

std::string CommonAppDataFolder() {
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string first = dirs ? std::string(dirs).substr(0, std::string_view(dirs).find(':')) : "";
  if (first.empty() || first[0] != '/') first = "/usr/local/share";
  if (first.back() != '/') first += '/';
  return first;
}

}  // namespace zym

/*
 * Finds the shared program-data folder through the shell, as code page text ending in a backslash,
 * or empty when the shell gives none.
 */
#include "platform/KnownFolders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win32/WideNames.h"

namespace zym {

std::string CommonAppDataFolder() {
  PWSTR path = nullptr;
  std::string folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &path)) && path != nullptr)
    folder = win32::AnsiName(path);
  ::CoTaskMemFree(path);
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace zym

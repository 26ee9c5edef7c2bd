#pragma once
// Folders the system names for applications.
#include <string>

namespace zym {

// The all-users application data folder with a trailing separator: Windows,
// the known folder ProgramData; POSIX, the first folder of $XDG_DATA_DIRS,
// else /usr/local/share. Empty when the system offers none.
std::string CommonAppDataFolder();

}  // namespace zym

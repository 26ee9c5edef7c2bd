#pragma once
// Where a module's language files are: the host's "plugins.lng" beside the
// host program, then the module's own file beside the library, named after
// it with the extension ".lng".
#include <string>
#include <string_view>

namespace zym {

// The folder part of a file name, with its trailing separator; empty for a
// bare name.
std::string FolderOf(std::string_view fileName);

// modulePath (with its trailing separator) + moduleName with its extension
// replaced by ".lng" ("dnp3.so" gives "dnp3.lng").
std::string ModuleLanguageFile(std::string_view modulePath, std::string_view moduleName);

// The translator's file list: hostFolder + "plugins.lng", "|", moduleFile.
std::string ModuleLanguageFiles(std::string_view hostFolder, std::string_view moduleFile);

}  // namespace zym

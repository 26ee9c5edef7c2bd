/*
 * Builds the paths and the "|"-separated file list for a module's language files from plain string
 * pieces.
 */
#include "plugins/zymModuleLanguage.h"

namespace zym {

std::string FolderOf(std::string_view fileName) {
  const size_t sep = fileName.find_last_of("/\\");
  return sep == std::string_view::npos ? std::string() : std::string(fileName.substr(0, sep + 1));
}

std::string ModuleLanguageFile(std::string_view modulePath, std::string_view moduleName) {
  const size_t dot = moduleName.rfind('.');
  // Only the last dot counts: "a.b.so" gives "a.b"; a name without a dot is kept whole.
  const std::string_view stem = dot == std::string_view::npos ? moduleName : moduleName.substr(0, dot);
  return std::string(modulePath) + std::string(stem) + ".lng";
}

std::string ModuleLanguageFiles(std::string_view hostFolder, std::string_view moduleFile) {
  return std::string(hostFolder) + "plugins.lng|" + std::string(moduleFile);
}

}  // namespace zym

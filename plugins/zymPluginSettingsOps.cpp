// The module's settings operations: one pass of the settings store over the
// module's own settings place.
#include "config/zymPluginSettings.h"
#include "plugins/zymPluginModule.h"

namespace zym {

bool TzymPlugin::ProcessSettings(int mode, TStringList* items, TWregHandler* handler, const std::string& iniFile,
                                 TWregRoot root) {
  return zym::ProcessSettings(*this, mode, items, handler, iniFile, root);
}

bool TzymPlugin::LoadSettings(TStringList* items, TWregRoot root, const std::string& iniFile) {
  return ProcessSettings(smLoad, items, nullptr, iniFile, root);
}

bool TzymPlugin::SaveSettings(TStringList* items, TWregRoot root, const std::string& iniFile) {
  return ProcessSettings(smSave, items, nullptr, iniFile, root);
}

}  // namespace zym

#pragma once
// The plug-in module's settings operations: one settings-store operation
// over the module's settings place (registry roots and path, INI file and
// section prefix), with the module marked busy with settings meanwhile.
//
// They are templates over the module so that the settings store does not
// depend on the plug-in core that uses it; the module needs the fields
// ModuleRegistryRoot1, ModuleRegistryRoot2, ModuleRegistryPath,
// INISectionPrefix, INIFile and SettingsBusy (std::atomic<bool>).
#include <atomic>
#include <cstdint>
#include <string>

#include "config/zymWreg.h"

namespace zym {

// Receiver of the store's three events for one operation, in this order.
class TWregHandler {
 public:
  virtual ~TWregHandler() = default;
  virtual void SetValue(TObject* sender, const std::string& name, int index, const Variant& value) = 0;
  virtual void GetValue(TObject* sender, const std::string& name, int index, Variant& value) = 0;
  virtual void BeforeProcessItem(TObject* sender, const std::string& name, int index, bool& isRequireProcessing,
                                 bool& isVirtual, TTypeKind& itemType) = 0;
};

enum TSettingsMode : int {
  smLoad = 0,
  smSave = 1,
  smDelete = 2,
  smListKeyNames = 3,
  smListValueNames = 4,
};

struct TSettingsPlace {
  uint8_t registryRoot1 = rrHKEY_LOCAL_MACHINE;
  uint8_t registryRoot2 = rrHKEY_CURRENT_USER;
  std::string registryPath;
  std::string iniSectionPrefix;
  std::string iniFile;
};

// One store operation (mode as TSettingsMode; others give false). Items none
// gives false. iniFile, when not empty, stands in for place.iniFile. Store
// errors reach the caller after settingsBusy is cleared.
bool ProcessSettingsAt(const TSettingsPlace& place, std::atomic<bool>& settingsBusy, int mode, TStringList* items,
                       TWregHandler* handler, const std::string& iniFile, TWregRoot root);

template <class Module>
bool ProcessSettings(Module& module, int mode, TStringList* items, TWregHandler* handler, const std::string& iniFile,
                     TWregRoot root) {
  TSettingsPlace place{module.ModuleRegistryRoot1, module.ModuleRegistryRoot2, module.ModuleRegistryPath,
                       module.INISectionPrefix, module.INIFile};
  return ProcessSettingsAt(place, module.SettingsBusy, mode, items, handler, iniFile, root);
}

template <class Module>
bool LoadSettings(Module& module, TStringList* items, TWregRoot root, const std::string& iniFile = {}) {
  return ProcessSettings(module, smLoad, items, nullptr, iniFile, root);
}

template <class Module>
bool SaveSettings(Module& module, TStringList* items, TWregRoot root, const std::string& iniFile = {}) {
  return ProcessSettings(module, smSave, items, nullptr, iniFile, root);
}

}  // namespace zym

#include "config/zymPluginSettings.h"

#include <memory>

namespace zym {

namespace {

void BindHandler(TWreg& store, TWregHandler& handler) {
  store.SetValue = [&handler](TObject* sender, const std::string& name, int index, const Variant& value) {
    handler.SetValue(sender, name, index, value);
  };
  store.GetValue = [&handler](TObject* sender, const std::string& name, int index, Variant& value) {
    handler.GetValue(sender, name, index, value);
  };
  store.BeforeProcessItem = [&handler](TObject* sender, const std::string& name, int index, bool& require,
                                       bool& isVirtual, TTypeKind& type) {
    handler.BeforeProcessItem(sender, name, index, require, isVirtual, type);
  };
}

bool RunMode(TWreg& store, int mode, TStringList& items, TWregRoot root) {
  switch (mode) {
    case smLoad: return store.LoadItems(root);
    case smSave: return store.SaveItems(root);
    case smDelete: return store.DeleteItems(items);
    case smListKeyNames: return store.ListKeyNames(items);
    case smListValueNames: return store.ListValueNames(items);
    default: return false;
  }
}

}  // namespace

bool ProcessSettingsAt(const TSettingsPlace& place, std::atomic<bool>& settingsBusy, int mode, TStringList* items,
                       TWregHandler* handler, const std::string& iniFile, TWregRoot root) {
  if (!items) return false;
  struct Busy {
    std::atomic<bool>& flag;
    ~Busy() { flag = false; }
  } busy{settingsBusy};
  settingsBusy = true;
  // Declared after busy, so the store is gone before the flag drops.
  auto store = std::make_unique<TWreg>(nullptr);
  store->RegistryRoot = place.registryRoot1;
  store->SecondRegistryRoot = place.registryRoot2;
  store->RegistryPath = place.registryPath;
  store->INIFileSectionPrefix = place.iniSectionPrefix;
  store->INIFile = iniFile.empty() ? place.iniFile : iniFile;
  store->SetComponents(*items);
  if (handler) BindHandler(*store, *handler);
  return RunMode(*store, mode, *items, root);
}

}  // namespace zym

#include "config/zymWregStorage.h"

#include <filesystem>

#include "config/zymWreg.h"

namespace zym {

Variant StoredTextValue(const std::string& text, TTypeKind type) {
  if (type == tkClass && text == "[[Null]]") return Variant::Null();
  return Variant::FromAnsi(text);
}

// "$CUSTOM$" selects the store's own hooks; an INI file name selects the
// file, except that a load from a file that does not exist reads the
// registry instead; otherwise the registry.
std::unique_ptr<TWregStorage> TWregStorage::Open(TWreg& store, TWregMode mode) {
  const std::string& ini = store.INIFile;
  if (ini == "$CUSTOM$") return std::make_unique<TWregCustomStorage>(store);
  std::error_code ec;
  if (!ini.empty() && (mode != TWregMode::Load || std::filesystem::exists(ini, ec)))
    return std::make_unique<TWregIniStorage>(ini);
  auto registry = std::make_unique<TWregRegistryStorage>();
  if (!registry->OpenRoot(store.RegistryRoot, store.SecondRegistryRoot, store.RegistryPath, mode != TWregMode::Load))
    return nullptr;
  return registry;
}

bool TWregCustomStorage::Select(const TWregItem& item) {
  item_ = &item;
  return true;
}

bool TWregCustomStorage::Read(Variant& value) {
  return store_.ReadCustomValue(&store_, item_->name, item_->index, item_->type, item_->section, item_->valueName,
                                value);
}

void TWregCustomStorage::Write(const Variant& value) {
  store_.WriteCustomValue(&store_, item_->name, item_->index, item_->type, item_->section, item_->valueName, value);
}

}  // namespace zym

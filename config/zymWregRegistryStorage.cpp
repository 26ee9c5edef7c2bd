#include <algorithm>
#include <cstring>

#include "config/zymStoredText.h"
#include "config/zymWregProperty.h"
#include "config/zymWregStorage.h"
#include "platform/registry/Registry.h"

namespace zym {

namespace {

// Root values keep only their low seven bits; 5 and up name no root.
bool SelectsARoot(uint8_t root) { return (root & 0x7F) < 5; }

std::vector<uint8_t> DoubleBytes(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  std::vector<uint8_t> bytes(8);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  return bytes;
}

double BytesDouble(const std::vector<uint8_t>& bytes) {
  if (bytes.size() != 8) throw ERegistryError("Invalid data size for a floating point value");
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Delete passes stay away from keys near the root: the key needs more than
// five characters and three backslashes ("\Software\Maker\App").
bool DeepEnoughToDelete(const std::string& keyPath) {
  return keyPath.size() > 5 && std::count(keyPath.begin(), keyPath.end(), '\\') >= 3;
}

}  // namespace

TWregRegistryStorage::TWregRegistryStorage() : registry_(std::make_unique<Registry>()) {}
TWregRegistryStorage::~TWregRegistryStorage() = default;

bool TWregRegistryStorage::TryRoot(uint8_t root, const std::string& basePath, bool create) {
  openKey_.reset();
  if (!SelectsARoot(root)) return false;
  try {
    if (!registry_->SelectRoot(static_cast<RegRoot>(root & 0x7F)) || !registry_->OpenKey(basePath, create)) return false;
    openKey_ = basePath;
    return true;
  } catch (const EzymError&) {
    return false;
  }
}

bool TWregRegistryStorage::OpenRoot(uint8_t firstRoot, uint8_t secondRoot, const std::string& basePath, bool create) {
  create_ = create;
  // A first root that names nothing ends the pass; the second is only a
  // fallback for a first root that cannot be used.
  if (!SelectsARoot(firstRoot)) return false;
  if (!TryRoot(firstRoot, basePath, create) && !TryRoot(secondRoot, basePath, create)) return false;
  // A pass that may write reaches the store as one change, or not at all.
  if (create) registry_->BeginUpdate();
  return true;
}

// The items of one key follow each other: the key is opened once for them,
// and they read what the file held then.
bool TWregRegistryStorage::Select(const TWregItem& item) {
  item_ = &item;
  if (openKey_ == item.keyPath) return true;
  openKey_.reset();
  try {
    if (!registry_->OpenKey(item.keyPath, create_)) return false;
    openKey_ = item.keyPath;
    return true;
  } catch (const EzymError&) {
    return false;
  }
}

bool TWregRegistryStorage::Read(Variant& value) {
  const std::string& name = item_->valueName;
  if (!registry_->ValueExists(name)) return false;
  switch (ValueGroupOf(item_->type)) {
    case TWregValueGroup::Integer:
      value = Variant::FromInt32(registry_->ReadInteger(name));
      return true;
    case TWregValueGroup::Float:
      value = Variant::FromDouble(BytesDouble(registry_->ReadBinaryData(name)));
      return true;
    case TWregValueGroup::Text:
      break;
    case TWregValueGroup::Unhandled:
      return false;
  }
  std::string text;
  switch (registry_->GetDataType(name)) {
    case REG_DWORD:
      text = std::to_string(registry_->ReadInteger(name));
      break;
    case REG_BINARY:
      text = FloatToSettingsText(BytesDouble(registry_->ReadBinaryData(name)));
      break;
    case REG_SZ:
    case REG_EXPAND_SZ:
      text = registry_->ReadString(name);
      break;
    default:
      throw ERegistryError("Invalid data type for a text value");
  }
  value = StoredTextValue(text, item_->type);
  return true;
}

void TWregRegistryStorage::Write(const Variant& value) {
  const std::string& name = item_->valueName;
  if (value.IsEmptyOrNull()) {
    registry_->DeleteValue(name);
    return;
  }
  try {
    switch (ValueGroupOf(item_->type)) {
      case TWregValueGroup::Integer:
        registry_->WriteInteger(name, value.ToInt32());
        break;
      case TWregValueGroup::Float:
        registry_->WriteBinaryData(name, DoubleBytes(value.ToDouble()));
        break;
      default:
        registry_->WriteString(name, value.ToAnsi());
        break;
    }
  } catch (const EzymError&) {
    DropUnreadable();  // no half-written value stays behind
  }
}

bool TWregRegistryStorage::DropUnreadable() {
  try {
    return registry_->DeleteValue(item_->valueName);
  } catch (const EzymError&) {
    return false;
  }
}

bool TWregRegistryStorage::DeleteItem() {
  openKey_.reset();  // the key itself may go
  const std::string& key = item_->keyPath;
  if (!DeepEnoughToDelete(key)) return false;
  std::string valueKey = key + "\\" + item_->valueName;
  if (registry_->KeyExists(valueKey)) {
    registry_->DeleteKey(valueKey);
    return true;
  }
  registry_->DeleteValue(item_->valueName);
  if (!registry_->HasSubKeys() && registry_->GetValueNames().empty()) registry_->DeleteKey(key);
  return true;
}

std::vector<std::string> TWregRegistryStorage::KeyNames() { return registry_->GetKeyNames(); }

std::vector<std::string> TWregRegistryStorage::ValueNames() { return registry_->GetValueNames(); }

void TWregRegistryStorage::Release() {
  openKey_.reset();
  registry_->CloseKey();
  registry_->EndUpdate();
}

}  // namespace zym

#include <algorithm>

#include "config/zymStoredText.h"
#include "config/zymWregItemLine.h"
#include "config/zymWregProperty.h"
#include "config/zymWregStorage.h"
#include "classes/SameText.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniFileLock.h"

namespace zym {

namespace {

bool StartsWithText(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && SameText(text.substr(0, start.size()), start);
}

void AddUnlessPresent(std::vector<std::string>& names, std::string name) {
  if (name.empty()) return;
  for (const std::string& n : names)
    if (SameText(n, name)) return;
  names.push_back(std::move(name));
}

}  // namespace

// The lock comes first so that no other process changes the file between
// this pass's reading and its writing back.
TWregIniStorage::TWregIniStorage(const std::string& fileName)
    : lock_(std::make_unique<IniFileLock>(fileName)), ini_(std::make_unique<IniFile>(fileName)) {
  ini_->RemoveLeftovers();
}

TWregIniStorage::~TWregIniStorage() = default;

bool TWregIniStorage::Select(const TWregItem& item) {
  item_ = &item;
  return true;
}

bool TWregIniStorage::Read(Variant& value) {
  if (!ini_->ValueExists(item_->section, item_->valueName)) return false;
  std::string text = ini_->ReadString(item_->section, item_->valueName, "");
  switch (ValueGroupOf(item_->type)) {
    case TWregValueGroup::Integer:
      value = Variant::FromInt32(SettingsTextToInt(text));
      return true;
    case TWregValueGroup::Float:
      value = Variant::FromDouble(SettingsTextToFloat(text));
      return true;
    case TWregValueGroup::Text:
      value = StoredTextValue(text, item_->type);
      return true;
    case TWregValueGroup::Unhandled:
      break;
  }
  return false;
}

void TWregIniStorage::Write(const Variant& value) {
  if (value.IsEmptyOrNull()) {
    ini_->DeleteKey(item_->section, item_->valueName);
    return;
  }
  std::string text;
  switch (ValueGroupOf(item_->type)) {
    case TWregValueGroup::Integer:
      text = std::to_string(value.ToInt32());
      break;
    case TWregValueGroup::Float:
      text = FloatToSettingsText(value.ToDouble());
      break;
    default:
      text = value.ToAnsi();
      break;
  }
  ini_->WriteString(item_->section, item_->valueName, text);
}

// A line names either a whole branch of sections (section.value and all
// sections below it) or one key.
bool TWregIniStorage::DeleteItem() {
  const std::string& section = item_->section;
  std::string target = section.empty() ? item_->valueName : section + "." + item_->valueName;
  bool erased = false;
  for (const std::string& name : ini_->ReadSections()) {
    if (SameText(name, target) || (StartsWithText(name, target + "."))) {
      ini_->EraseSection(name);
      erased = true;
    }
  }
  if (!erased) ini_->DeleteKey(section, item_->valueName);
  return true;
}

// Section names one level below the line's section.
std::vector<std::string> TWregIniStorage::KeyNames() {
  std::vector<std::string> sections = ini_->ReadSections();
  const std::string& base = item_->section;
  if (base.empty()) return sections;
  std::vector<std::string> names;
  for (const std::string& name : sections) {
    if (!StartsWithText(name, base)) continue;
    std::string_view rest = std::string_view(name).substr(base.size());
    if (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
    AddUnlessPresent(names, std::string(TrimItemText(rest.substr(0, rest.find('.')))));
  }
  return names;
}

std::vector<std::string> TWregIniStorage::ValueNames() { return ini_->ReadSectionKeys(item_->section); }

// A file that cannot be written back fails the pass, after the lock is let
// go: a save must not report success for values that never reached the file.
void TWregIniStorage::Release() {
  std::unique_ptr<IniFile> ini = std::move(ini_);
  std::unique_ptr<IniFileLock> lock = std::move(lock_);
  ini->UpdateFile();
}

}  // namespace zym

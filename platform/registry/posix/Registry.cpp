/*
 * Keeps the registry on POSIX systems in one text file per root, in a folder taken from
 * ZYM_REGISTRY_DIR, else XDG_CONFIG_HOME or ~/.config. A Registry holds one Store for the selected
 * root, which wraps a RegistryFile, and the path of the open key as checked UTF-8 names. The open
 * key itself is looked up again whenever the file's contents snapshot changes. SelectRoot must
 * come before OpenKey, and OpenKey before any value or sub-key call, which otherwise raise
 * ERegistryError through CurrentKey. Every change goes through RegistryFile::Modify, and
 * BeginUpdate and EndUpdate group changes into one write of the file.
 */
#include "platform/registry/Registry.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "base/zymFormat.h"
#include "platform/AnsiText.h"
#include "platform/registry/posix/RegistryFile.h"

namespace zym {

namespace {

// An unset variable and one set to an empty string both give the empty string, which the callers
// treat as absent.
std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Falls back to the password database when HOME is unset or empty, and to /tmp when the user has
// no entry or no home folder.
std::string HomeFolder() {
  std::string home = EnvOrEmpty("HOME");
  if (!home.empty()) return home;
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir ? std::string(pw->pw_dir) : std::string("/tmp");
}

// Names reach the file as text lines, so control characters cannot be stored.
std::string CheckedName(std::string_view ansiName) {
  // Any byte below 0x20 is refused, tab and newline included; bytes of 0x80 and up pass, since the
  // name is converted from ANSI to UTF-8 next.
  if (std::any_of(ansiName.begin(), ansiName.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20; }))
    throw ERegistryError(Format("Invalid registry name \"%.*s\"", static_cast<int>(ansiName.size()), ansiName.data()));
  return AnsiToUtf8(ansiName);
}

// Each name of the path is checked and converted on its own, so one bad name raises for the whole
// path.
std::vector<std::string> CheckedPath(std::string_view ansiPath) {
  std::vector<std::string> parts = SplitRegPath(ansiPath);
  for (std::string& part : parts) part = CheckedName(part);
  return parts;
}

}  // namespace

const char* RegRootName(RegRoot root) {
  switch (root) {
    case RegRoot::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case RegRoot::CurrentUser: return "HKEY_CURRENT_USER";
    case RegRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case RegRoot::Users: return "HKEY_USERS";
    case RegRoot::CurrentConfig: return "HKEY_CURRENT_CONFIG";
  }
  // Reached only for a value outside the enumeration; the empty name would make the file name just
  // ".reg".
  return "";
}

// Example: with ZYM_REGISTRY_DIR and XDG_CONFIG_HOME unset and HOME=/home/u, the folder is
// /home/u/.config/zym/registry.
std::string RegistryFolder() {
  std::string folder = EnvOrEmpty("ZYM_REGISTRY_DIR");
  if (!folder.empty()) return folder;
  std::string config = EnvOrEmpty("XDG_CONFIG_HOME");
  if (config.empty()) config = HomeFolder() + "/.config";
  return config + "/zym/registry";
}

class Registry::Store {
 public:
  // The root's name serves both as the file name, such as HKEY_CURRENT_USER.reg, and as the name
  // of the top key inside the file that RegistryFile looks up.
  explicit Store(RegRoot root)
      : file(RegistryFolder() + "/" + RegRootName(root) + ".reg", RegRootName(root)) {}

  // The key at path in the file's contents, found again only when they changed.
  const RegKey* Key(const std::vector<std::string>& path) {
    // Compares snapshot pointers: RegistryFile hands out a new snapshot whenever Root may have
    // changed, so an equal pointer means key_ still points into contents that keyContents_ keeps
    // alive.
    if (keyContents_ != file.Contents()) {
      keyContents_ = file.Contents();
      key_ = file.Root().FindPath(path);
    }
    return key_;
  }
  // Clearing the snapshot makes the next Key call search again, which a new path from OpenKey
  // needs, and releases the old contents.
  void ForgetKey() { keyContents_ = nullptr; }

  RegistryFile file;

 private:
  RegFileSnapshot keyContents_;  // what key_ points into
  const RegKey* key_ = nullptr;
};

Registry::Registry() = default;
Registry::~Registry() = default;

// A root whose folder or file cannot be created, read or written leaves no store, so later calls
// see !store_ and return false or raise.
bool Registry::SelectRoot(RegRoot root) {
  CloseKey();
  store_ = std::make_unique<Store>(root);
  if (store_->file.Usable()) return true;
  store_.reset();
  return false;
}

// Opening a key, asking for one and changing anything look at the file
// first; the values and sub-keys of an open key are read from the contents
// as they were then.
bool Registry::OpenKey(std::string_view path, bool canCreate) {
  CloseKey();
  if (!store_) return false;
  std::vector<std::string> parts = CheckedPath(path);
  // Refreshing first lets the existence check see changes other processes made since the last
  // look.
  store_->file.Refresh();
  if (!store_->file.Root().FindPath(parts)) {
    if (!canCreate) return false;
    // The path is created under the file's lock by Modify, which reads the file again before
    // changing it.
    store_->file.Modify([&](RegKey& root) { root.CreatePath(parts); });
  }
  // Only the path is kept; the key is found again from the current contents on each access, so a
  // key deleted elsewhere is reported rather than read.
  keyPath_ = std::move(parts);
  hasKey_ = true;
  return true;
}

void Registry::BeginUpdate() {
  if (store_) store_->file.BeginBatch();
}

void Registry::EndUpdate() {
  if (store_) store_->file.EndBatch();
}


void Registry::CloseKey() {
  keyPath_.clear();
  hasKey_ = false;
  if (store_) store_->ForgetKey();
}

bool Registry::KeyExists(std::string_view path) {
  if (!store_) return false;
  std::vector<std::string> parts = CheckedPath(path);
  store_->file.Refresh();
  return store_->file.Root().FindPath(parts) != nullptr;
}

bool Registry::DeleteKey(std::string_view path) {
  std::vector<std::string> parts = CheckedPath(path);
  // KeyExists returns false without a store, so store_ is set past this check; an empty path would
  // name the root itself, which is never deleted.
  if (parts.empty() || !KeyExists(path)) return false;
  std::string last = parts.back();
  parts.pop_back();
  bool deleted = false;
  // The parent is searched again inside Modify because the file may have changed since KeyExists
  // looked; deleted stays false when another writer removed the key first.
  store_->file.Modify([&](RegKey& root) {
    if (RegKey* parent = root.FindPath(parts)) deleted = parent->DeleteSubKey(last);
  });
  return deleted;
}

const RegKey& Registry::CurrentKey() {
  // Reads use the snapshot of the last Refresh or change, so a value another process wrote after
  // that is not seen until something refreshes.
  if (!hasKey_ || !store_) throw ERegistryError("No registry key is open");
  const RegKey* key = store_->Key(keyPath_);
  if (!key) throw ERegistryError("The open registry key has been deleted");
  return *key;
}

std::vector<std::string> Registry::GetKeyNames() {
  std::vector<std::string> names;
  for (const RegKey& sub : CurrentKey().subKeys) names.push_back(Utf8ToAnsi(sub.name));
  return names;
}

std::vector<std::string> Registry::GetValueNames() {
  std::vector<std::string> names;
  for (const RegValue& v : CurrentKey().values) names.push_back(Utf8ToAnsi(v.name));
  return names;
}

bool Registry::HasSubKeys() { return !CurrentKey().subKeys.empty(); }

bool Registry::ValueExists(std::string_view name) { return CurrentKey().FindValue(CheckedName(name)) != nullptr; }

uint32_t Registry::GetDataType(std::string_view name) {
  const RegValue* v = CurrentKey().FindValue(CheckedName(name));
  // A missing value gives REG_NONE rather than raising.
  return v ? v->type : REG_NONE;
}

bool Registry::DeleteValue(std::string_view name) {
  std::string utf8 = CheckedName(name);
  // CurrentKey raises when no key is open, which includes having no store, so store_ is set by the
  // time Modify is called.
  if (store_) store_->file.Refresh();
  if (!CurrentKey().FindValue(utf8)) return false;
  bool deleted = false;
  store_->file.Modify([&](RegKey& root) {
    if (RegKey* key = root.FindPath(keyPath_)) deleted = key->DeleteValue(utf8);
  });
  return deleted;
}

const RegValue* Registry::LookUpValue(std::string_view name) { return CurrentKey().FindValue(CheckedName(name)); }

void Registry::WriteValue(std::string_view name, uint32_t type, std::vector<uint8_t> data) {
  // The name is checked first, so an invalid name raises even when the value would be unchanged.
  RegValue value{CheckedName(name), type, std::move(data)};
  // Writing what is there already would only cost a file replacement.
  if (store_) store_->file.Refresh();
  const RegValue* old = CurrentKey().FindValue(value.name);
  // The comparison uses the refreshed contents, so an equal value written by another process also
  // counts as unchanged.
  if (old && old->type == value.type && old->data == value.data) return;
  store_->file.Modify([&](RegKey& root) {
    RegKey* key = root.FindPath(keyPath_);
    // The key may be gone from the contents read again under the lock even though CurrentKey found
    // it; raising inside change leaves the result unwritten.
    if (!key) throw ERegistryError("The open registry key has been deleted");
    key->SetValue(value);
  });
}

}  // namespace zym

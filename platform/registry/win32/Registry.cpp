// The registry on Windows: the system's own, through advapi32. Values keep
// the binary forms of RegText.h, so both stores read and write the same data.
//
// The system's headers come after ours: they name the registry data types
// as macros, which would break the declarations of RegText.h.
#include "platform/registry/Registry.h"

#include <iterator>

#include "base/zymFormat.h"
#include "platform/AnsiText.h"
#include "platform/runtime/win32/System.h"

namespace zym {

namespace {

// Every key is opened for both reading and writing, so a root or key the process may only read
// counts as one that cannot be opened.
constexpr REGSAM kAccess = KEY_READ | KEY_WRITE;
// Sizes of the enumeration buffers; one more character holds the terminating null.
constexpr DWORD kMaxKeyName = 255;       // the system's limits, in characters
constexpr DWORD kMaxValueName = 16383;

struct RootEntry {
  RegRoot root;
  HKEY handle;
  const char* name;
};

// FindRoot searches this table, so RegRootName and SelectRoot agree on the five roots.
const RootEntry kRoots[] = {
    {RegRoot::ClassesRoot, HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
    {RegRoot::CurrentUser, HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {RegRoot::LocalMachine, HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
    {RegRoot::Users, HKEY_USERS, "HKEY_USERS"},
    {RegRoot::CurrentConfig, HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
};

const RootEntry* FindRoot(RegRoot root) {
  for (const RootEntry& e : kRoots)
    if (e.root == root) return &e;
  return nullptr;
}

// Converts through UTF-16; copying element by element relies on wchar_t being 16 bits, as it is on
// Windows.
std::wstring Wide(std::string_view ansi) {
  const std::u16string w = AnsiToWide(ansi);
  return std::wstring(w.begin(), w.end());
}

std::string Ansi(const wchar_t* wide, size_t length) {
  return WideToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(wide), length));
}

// The key path below the root: its parts joined by single backslashes.
std::wstring SubKey(std::string_view ansiPath) {
  std::wstring joined;
  // Example: the names Software and Zym give L"Software\\Zym"; no names give an empty string,
  // which names the root itself.
  for (const std::string& part : SplitRegPath(ansiPath)) {
    if (!joined.empty()) joined.push_back(L'\\');
    joined += Wide(part);
  }
  return joined;
}

[[noreturn]] void Fail(LSTATUS status, std::string_view name) {
  // A key deleted while open gets its own message; any other status is reported with the name and
  // the system's number.
  if (status == ERROR_KEY_DELETED) throw ERegistryError("The open registry key has been deleted");
  throw ERegistryError(Format("Registry access to \"%.*s\" failed (system error %ld)",
                              static_cast<int>(name.size()), name.data(), static_cast<long>(status)));
}

// Raises for a failure other than "not found"; true on success.
bool Found(LSTATUS status, std::string_view name) {
  if (status == ERROR_SUCCESS) return true;
  // ERROR_FILE_NOT_FOUND covers both a missing value and a missing key.
  if (status == ERROR_FILE_NOT_FOUND) return false;
  // Fail never returns, so no return statement follows.
  Fail(status, name);
}

// Reads a value's type and data; asks again while the value grows meanwhile.
LSTATUS QueryValue(HKEY key, const std::wstring& name, RegValue& value) {
  DWORD type = REG_NONE;
  DWORD size = 0;
  // The first call passes no buffer and asks only for the size. If the value grows before the
  // second call, that call returns ERROR_MORE_DATA with the new size, and the loop resizes and
  // asks again.
  LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
  while (status == ERROR_SUCCESS) {
    value.data.resize(size);
    status = RegQueryValueExW(key, name.c_str(), nullptr, &type, value.data.data(), &size);
    if (status == ERROR_MORE_DATA) {
      status = ERROR_SUCCESS;
      continue;
    }
    // Type is set only on success, and the data is cut to the size actually written, which may be
    // less than asked for.
    value.type = type;
    value.data.resize(size);
    break;
  }
  return status;
}

}  // namespace

const char* RegRootName(RegRoot root) {
  const RootEntry* e = FindRoot(root);
  return e != nullptr ? e->name : "";
}

class Registry::Store {
 public:
  explicit Store(HKEY root) : root(root) {}
  ~Store() { Close(); }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  void Close() {
    if (key != nullptr) RegCloseKey(key);
    key = nullptr;
  }
  static HKEY Current(const std::unique_ptr<Store>& store) {
    if (!store || store->key == nullptr) throw ERegistryError("No registry key is open");
    return store->key;
  }

  HKEY root;
  HKEY key = nullptr;  // the open key
  RegValue read;       // the value last read
};

Registry::Registry() = default;
Registry::~Registry() = default;

bool Registry::SelectRoot(RegRoot root) {
  CloseKey();
  store_.reset();
  const RootEntry* e = FindRoot(root);
  HKEY probe = nullptr;
  // Opening the root itself with read and write access tests that the process may use it; that
  // handle is closed again, and the store keeps the predefined root handle.
  if (e == nullptr || RegOpenKeyExW(e->handle, nullptr, 0, kAccess, &probe) != ERROR_SUCCESS) return false;
  RegCloseKey(probe);
  store_ = std::make_unique<Store>(e->handle);
  return true;
}

bool Registry::OpenKey(std::string_view path, bool canCreate) {
  CloseKey();
  if (!store_) return false;
  const std::wstring sub = SubKey(path);
  HKEY key = nullptr;
  const LSTATUS status =
      canCreate ? RegCreateKeyExW(store_->root, sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kAccess, nullptr, &key, nullptr)
                : RegOpenKeyExW(store_->root, sub.c_str(), 0, kAccess, &key);
  // Any failure, a missing key included, gives false without reporting the status.
  if (status != ERROR_SUCCESS) return false;
  store_->key = key;
  keyPath_ = SplitRegPath(AnsiToUtf8(path));
  hasKey_ = true;
  return true;
}

// The system registry takes each change as it comes.
void Registry::BeginUpdate() {}
void Registry::EndUpdate() {}

void Registry::CloseKey() {
  keyPath_.clear();
  hasKey_ = false;
  // Only the key's handle is closed; the store and its root stay, so OpenKey can follow.
  if (store_) store_->Close();
}

bool Registry::KeyExists(std::string_view path) {
  if (!store_) return false;
  HKEY key = nullptr;
  if (!Found(RegOpenKeyExW(store_->root, SubKey(path).c_str(), 0, KEY_READ, &key), path)) return false;
  RegCloseKey(key);
  return true;
}

bool Registry::DeleteKey(std::string_view path) {
  // An empty path would delete the whole root, so it is refused; KeyExists also returns false
  // without a store.
  if (SplitRegPath(path).empty() || !KeyExists(path)) return false;
  // RegDeleteTreeW removes the key with all its sub-keys and values; a key removed by someone else
  // since the check gives false.
  return Found(RegDeleteTreeW(store_->root, SubKey(path).c_str()), path);
}

std::vector<std::string> Registry::GetKeyNames() {
  const HKEY key = Store::Current(store_);
  std::vector<std::string> names;
  wchar_t name[kMaxKeyName + 1];
  for (DWORD i = 0;; ++i) {
    // Length is reset each round because the call overwrites it with the name's length, without
    // the null; enumeration ends at ERROR_NO_MORE_ITEMS.
    DWORD length = static_cast<DWORD>(std::size(name));
    const LSTATUS status = RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return names;
    if (status != ERROR_SUCCESS) Fail(status, "");
    names.push_back(Ansi(name, length));
  }
}

std::vector<std::string> Registry::GetValueNames() {
  const HKEY key = Store::Current(store_);
  std::vector<std::string> names;
  // A heap buffer, unlike the stack array for key names, since a value name may run to 16383
  // characters.
  std::wstring name(kMaxValueName + 1, L'\0');
  for (DWORD i = 0;; ++i) {
    DWORD length = static_cast<DWORD>(name.size());
    const LSTATUS status = RegEnumValueW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return names;
    if (status != ERROR_SUCCESS) Fail(status, "");
    names.push_back(Ansi(name.data(), length));
  }
}

bool Registry::HasSubKeys() {
  DWORD subKeys = 0;
  const LSTATUS status = RegQueryInfoKeyW(Store::Current(store_), nullptr, nullptr, nullptr, &subKeys, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (status != ERROR_SUCCESS) Fail(status, "");
  return subKeys > 0;
}

bool Registry::ValueExists(std::string_view name) {
  // Passing no type or data buffers only asks whether the value exists; other failures than not
  // found raise.
  return Found(RegQueryValueExW(Store::Current(store_), Wide(name).c_str(), nullptr, nullptr, nullptr, nullptr), name);
}

uint32_t Registry::GetDataType(std::string_view name) {
  DWORD type = REG_NONE;
  if (!Found(RegQueryValueExW(Store::Current(store_), Wide(name).c_str(), nullptr, &type, nullptr, nullptr), name))
    return REG_NONE;
  return type;
}

bool Registry::DeleteValue(std::string_view name) {
  return Found(RegDeleteValueW(Store::Current(store_), Wide(name).c_str()), name);
}

// The value is read into the store's one buffer, so the pointer returned is valid only until the
// next LookUpValue or until the store goes; the typed readers use it at once.
const RegValue* Registry::LookUpValue(std::string_view name) {
  const HKEY key = Store::Current(store_);
  RegValue& v = store_->read;
  v.name = AnsiToUtf8(name);
  return Found(QueryValue(key, Wide(name), v), name) ? &v : nullptr;
}

void Registry::WriteValue(std::string_view name, uint32_t type, std::vector<uint8_t> data) {
  // The bytes are stored as given; the binary forms come from the typed writers, the same as on
  // POSIX.
  const LSTATUS status = RegSetValueExW(Store::Current(store_), Wide(name).c_str(), 0, type, data.data(),
                                        static_cast<DWORD>(data.size()));
  if (status != ERROR_SUCCESS) Fail(status, name);
}

}  // namespace zym

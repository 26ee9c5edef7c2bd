#pragma once
// Access to the registry: roots, keys and typed values. On POSIX the
// registry is kept in text files, one per root, in the folder named by the
// environment variable ZYM_REGISTRY_DIR (default: $XDG_CONFIG_HOME/zym/registry,
// or ~/.config/zym/registry). Each change is written at once and is seen by
// every process that uses the same folder. On Windows it is the system
// registry, and RegistryFolder does not exist.
//
// Key paths are relative to the selected root; backslashes separate their
// parts and a leading backslash is ignored. Names are 8-bit text in the
// process code page and are compared without regard to letter case.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/zymExceptions.h"
#include "platform/registry/RegText.h"

namespace zym {

// A registry operation that failed: no key open, a value missing or of
// another data type, a name that cannot be stored.
ZYM_DECLARE_ERROR(ERegistryError, EzymError);

enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

const char* RegRootName(RegRoot root);  // "HKEY_CURRENT_USER", ...

// The folder that holds the registry files.
std::string RegistryFolder();

class Registry {
 public:
  Registry();
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Selects a root for the following calls and closes the open key. False
  // when the root cannot be read and written.
  bool SelectRoot(RegRoot root);

  // Opens a key as the current key; with canCreate the missing keys are made.
  bool OpenKey(std::string_view path, bool canCreate);
  void CloseKey();
  bool HasCurrentKey() const { return hasKey_; }

  bool KeyExists(std::string_view path);
  // Deletes a key with all its values and sub-keys; false when there is none.
  bool DeleteKey(std::string_view path);

  // Values and sub-keys of the current key.
  std::vector<std::string> GetKeyNames();
  std::vector<std::string> GetValueNames();
  bool HasSubKeys();
  bool ValueExists(std::string_view name);
  // The data type of a value; REG_NONE when there is none.
  uint32_t GetDataType(std::string_view name);
  bool DeleteValue(std::string_view name);

  // Typed reads raise ERegistryError when the value is missing or has
  // another data type.
  int32_t ReadInteger(std::string_view name);
  std::vector<uint8_t> ReadBinaryData(std::string_view name);
  std::string ReadString(std::string_view name);  // REG_SZ or REG_EXPAND_SZ

  // The changes between BeginUpdate and EndUpdate reach the root's store as
  // one: on POSIX one replacement of the file, made at EndUpdate, with the
  // file locked against other writers meanwhile, so that a process killed
  // half-way leaves the store as it was before; changes that never reach
  // EndUpdate (the root changed, the Registry destroyed) are not written.
  // On Windows each change is made as it comes, as the system registry does.
  void BeginUpdate();
  void EndUpdate();

  void WriteInteger(std::string_view name, int32_t value);
  void WriteBinaryData(std::string_view name, const std::vector<uint8_t>& data);
  void WriteString(std::string_view name, std::string_view text);
  void WriteExpandString(std::string_view name, std::string_view text);

 private:
  class Store;
  const RegKey& CurrentKey();
  // The value of the current key with this name, or nullptr; each system's
  // own. Valid until the next call on this Registry.
  const RegValue* LookUpValue(std::string_view name);
  // The value, raising when it is missing or of neither data type.
  const RegValue& TypedValue(std::string_view name, uint32_t type1, uint32_t type2);
  void WriteValue(std::string_view name, uint32_t type, std::vector<uint8_t> data);

  std::unique_ptr<Store> store_;
  std::vector<std::string> keyPath_;  // UTF-8 parts of the current key
  bool hasKey_ = false;
};

}  // namespace zym

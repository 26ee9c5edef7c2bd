#pragma once
// Where one pass of the settings store reads and writes: the registry, an
// INI file, or the store's own custom hooks. A storage is opened for one
// pass, is pointed at one item line after another, and is released at the
// end of the pass.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Variant.h"
#include "classes/TypeInfo.h"

namespace zym {

class TWreg;
class Registry;
class IniFile;
class IniFileLock;

enum class TWregMode { Load = 0, Save = 1, Delete = 2, ListKeys = 3, ListValues = 4 };

// One item line's place and what the pass knows of it.
struct TWregItem {
  int index = 0;
  std::string name;          // resolved property name
  TTypeKind type = tkUnknown;
  std::string keyPath;       // registry key (registry storage)
  std::string section;       // INI section (INI and custom storage)
  std::string valueName;
};

class TWregStorage {
 public:
  virtual ~TWregStorage() = default;

  // Points the storage at a line; false when the line's place cannot be used.
  virtual bool Select(const TWregItem& item) = 0;
  // The stored value of the selected line by its item type; false when none.
  virtual bool Read(Variant& value) = 0;
  // Writes the value; Empty or Null deletes the stored value.
  virtual void Write(const Variant& value) = 0;
  // Removes a stored value that could not be read or assigned (load); true
  // when there was one to remove.
  virtual bool DropUnreadable() { return false; }
  // Delete pass; false when the line could not be acted on.
  virtual bool DeleteItem() = 0;
  virtual std::vector<std::string> KeyNames() = 0;
  virtual std::vector<std::string> ValueNames() = 0;
  // End of the pass: write back and let go.
  virtual void Release() {}

  // The storage a pass over these settings uses; none when the registry is
  // chosen and neither root can be opened.
  static std::unique_ptr<TWregStorage> Open(TWreg& store, TWregMode mode);
};

class TWregRegistryStorage : public TWregStorage {
 public:
  // False when no root can be opened with the base path.
  bool OpenRoot(uint8_t firstRoot, uint8_t secondRoot, const std::string& basePath, bool create);

  TWregRegistryStorage();
  ~TWregRegistryStorage() override;
  bool Select(const TWregItem& item) override;
  bool Read(Variant& value) override;
  void Write(const Variant& value) override;
  bool DropUnreadable() override;
  bool DeleteItem() override;
  std::vector<std::string> KeyNames() override;
  std::vector<std::string> ValueNames() override;
  void Release() override;

 private:
  bool TryRoot(uint8_t root, const std::string& basePath, bool create);
  bool create_ = false;
  std::unique_ptr<Registry> registry_;
  const TWregItem* item_ = nullptr;
  // The key open for the pass, kept for the following items of the same key
  // until something may have deleted it.
  std::optional<std::string> openKey_;
};

class TWregIniStorage : public TWregStorage {
 public:
  explicit TWregIniStorage(const std::string& fileName);  // takes the lock, then reads
  ~TWregIniStorage() override;
  bool Select(const TWregItem& item) override;
  bool Read(Variant& value) override;
  void Write(const Variant& value) override;
  bool DeleteItem() override;
  std::vector<std::string> KeyNames() override;
  std::vector<std::string> ValueNames() override;
  void Release() override;

 private:
  std::unique_ptr<IniFileLock> lock_;
  std::unique_ptr<IniFile> ini_;
  const TWregItem* item_ = nullptr;
};

// Values go through the store's ReadCustomValue and WriteCustomValue.
class TWregCustomStorage : public TWregStorage {
 public:
  explicit TWregCustomStorage(TWreg& store) : store_(store) {}
  bool Select(const TWregItem& item) override;
  bool Read(Variant& value) override;
  void Write(const Variant& value) override;
  bool DeleteItem() override { return false; }
  std::vector<std::string> KeyNames() override { return {}; }
  std::vector<std::string> ValueNames() override { return {}; }

 private:
  TWreg& store_;
  const TWregItem* item_ = nullptr;
};

// The text a stored value of the text group reads as: "[[Null]]" is how an
// object reference to nothing may be stored.
Variant StoredTextValue(const std::string& text, TTypeKind type);

}  // namespace zym

#pragma once
// TWreg: the settings store. It persists chosen properties of an object in
// the registry or in an INI file and reads them back. What is persisted is
// given as item lines (see zymWregItemLine.h), each naming a property path
// and the place of its value; one operation is one pass over the lines.
#include <cstdint>
#include <functional>
#include <string>

#include "config/zymWregProperty.h"
#include "config/zymWregStorage.h"
#include "classes/Component.h"
#include "classes/StringList.h"

namespace zym {

class TzymParamsList;
struct TWregItemLine;

enum TRegistryRoot : uint8_t {
  rrHKEY_CLASSES_ROOT = 0,
  rrHKEY_CURRENT_USER = 1,
  rrHKEY_LOCAL_MACHINE = 2,
  rrHKEY_USERS = 3,
  rrHKEY_CURRENT_CONFIG = 4,
  rrNone = 5,
};

// Events; Sender is always the store.
using TSetValueProc = std::function<void(TObject* sender, const std::string& name, int index, const Variant& value)>;
using TGetValueProc = std::function<void(TObject* sender, const std::string& name, int index, Variant& value)>;
using TBeforeProcessItemProc =
    std::function<void(TObject* sender, const std::string& name, int index, bool& isRequireProcessing,
                       bool& isVirtual, TTypeKind& itemType)>;

class TWreg : public TComponent {
 public:
  explicit TWreg(TComponent* owner);
  ~TWreg() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  // ---- published ------------------------------------------------------------
  uint8_t RegistryRoot = rrHKEY_LOCAL_MACHINE;
  uint8_t SecondRegistryRoot = rrHKEY_CURRENT_USER;
  std::string RegistryPath = "\\Software\\Company name\\App name";
  std::string INIFile;  // empty: the registry; "$CUSTOM$": ReadCustomValue / WriteCustomValue
  std::string INIFileSectionPrefix;
  using TComponent::Components;
  TStringList& Components() { return components_; }
  void SetComponents(const TStringList& lines) { components_.Assign(&lines); }
  TSetValueProc SetValue;
  TGetValueProc GetValue;
  TBeforeProcessItemProc BeforeProcessItem;

  // Names found by the last listing.
  const TStringList& ResultList() const { return result_; }

  // ---- operations: true when at least one line was processed ------------------
  // Items, when given, stand in for Components during this call.
  bool LoadItems(TWregRoot root, const TStringList* items = nullptr);
  bool SaveItems(TWregRoot root);
  bool DeleteItems(const TStringList& items);
  // Items stand in for Components; afterwards Items hold the names found.
  // An empty Items lists the keys directly under RegistryPath.
  bool ListKeyNames(TStringList& items);
  bool ListValueNames(TStringList& items);

  // ---- overridable ------------------------------------------------------------
  virtual void DoSetValue(TObject* sender, const std::string& name, int index, const Variant& value);
  virtual void DoGetValue(TObject* sender, const std::string& name, int index, Variant& value);
  virtual void WriteCustomValue(TObject* sender, const std::string& name, int index, TTypeKind itemType,
                                const std::string& keyPath, const std::string& valueName, const Variant& value);
  virtual bool ReadCustomValue(TObject* sender, const std::string& name, int index, TTypeKind itemType,
                               const std::string& keyPath, const std::string& valueName, Variant& value);
  virtual void DoBeforeProcessItem(TObject* sender, const std::string& name, int index, bool& isRequireProcessing,
                                   bool& isVirtual, TTypeKind& itemType);

 private:
  bool WithItems(const TStringList& items, TWregMode mode);
  bool ProcessItems(TWregMode mode);
  bool ProcessLine(TWregStorage& storage, TWregMode mode, const TWregItemLine& line, TWregItem& item, bool& stop);
  bool LoadOrSaveLine(TWregStorage& storage, TWregMode mode, const TWregItemLine& line, TWregItem& item);
  bool LoadLine(TWregStorage& storage, const TWregItem& item, const TWregTarget& target, bool isVirtual);
  bool SaveLine(TWregStorage& storage, const TWregItem& item, const TWregTarget& target, bool isVirtual);
  TWregItem ItemOf(const TWregItemLine& line, int index, TWregMode mode) const;

  TStringList components_;
  TStringList result_;
  TWregRoot root_;  // only during a load or save pass
};

}  // namespace zym

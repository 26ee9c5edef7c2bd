#include "config/zymWreg.h"

#include <exception>
#include <vector>

#include "config/zymStoredText.h"
#include "config/zymWregItemLine.h"
#include "classes/ClassRegistry.h"

namespace zym {

namespace {

void PublishRoot(TClassInfo& c, const char* name, uint8_t TWreg::*field, int64_t def) {
  c.AddProperty(name, tkEnumeration)
      .Access([field](const TObject& o) { return Variant::FromInt32(static_cast<const TWreg&>(o).*field); },
              [field](TObject& o, const Variant& v) { static_cast<TWreg&>(o).*field = static_cast<uint8_t>(v.ToInt32()); })
      .Enumeration({"rrHKEY_CLASSES_ROOT", "rrHKEY_CURRENT_USER", "rrHKEY_LOCAL_MACHINE", "rrHKEY_USERS",
                    "rrHKEY_CURRENT_CONFIG", "rrNone"})
      .Default(def);
}

void PublishText(TClassInfo& c, const char* name, std::string TWreg::*field) {
  c.AddProperty(name, tkLString)
      .Access([field](const TObject& o) { return Variant::FromAnsi(static_cast<const TWreg&>(o).*field); },
              [field](TObject& o, const Variant& v) { static_cast<TWreg&>(o).*field = v.ToAnsi(); });
}

// Lines handed in for one call stand in for Components and are put back
// afterwards, also when the pass fails.
class ComponentsSwap {
 public:
  ComponentsSwap(TStringList& components, const TStringList& items) : components_(components) {
    saved_.Assign(&components);
    components.Assign(&items);
  }
  ~ComponentsSwap() { components_.Assign(&saved_); }

 private:
  TStringList& components_;
  TStringList saved_;
};

}  // namespace

const TClassInfo& TWreg::StaticClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo c("TWreg", &TComponent::StaticClassInfo(), [](TComponent* owner) { return new TWreg(owner); });
    PublishRoot(c, "RegistryRoot", &TWreg::RegistryRoot, rrHKEY_LOCAL_MACHINE);
    PublishRoot(c, "SecondRegistryRoot", &TWreg::SecondRegistryRoot, rrHKEY_CURRENT_USER);
    PublishText(c, "RegistryPath", &TWreg::RegistryPath);
    PublishText(c, "INIFile", &TWreg::INIFile);
    PublishText(c, "INIFileSectionPrefix", &TWreg::INIFileSectionPrefix);
    c.AddProperty("Components", tkClass)
        .ObjectAccess(
            TStringList::StaticClassInfo(),
            [](const TObject& o) -> TObject* { return &const_cast<TWreg&>(static_cast<const TWreg&>(o)).components_; },
            [](TObject& o, TObject* v) {
              if (auto* lines = DynamicCast<TStringList>(v)) static_cast<TWreg&>(o).SetComponents(*lines);
            });
    return c;
  }();
  return info;
}
[[maybe_unused]] static const bool registered = (RegisterClass(TWreg::StaticClassInfo()), true);

TWreg::TWreg(TComponent* owner) : TComponent(owner) {}
TWreg::~TWreg() = default;

// ---- operations -----------------------------------------------------------------

bool TWreg::LoadItems(TWregRoot root, const TStringList* items) {
  root_ = root;
  if (!items) return ProcessItems(TWregMode::Load);
  return WithItems(*items, TWregMode::Load);
}

bool TWreg::SaveItems(TWregRoot root) {
  root_ = root;
  return ProcessItems(TWregMode::Save);
}

bool TWreg::DeleteItems(const TStringList& items) {
  root_ = {};
  return WithItems(items, TWregMode::Delete);
}

bool TWreg::ListKeyNames(TStringList& items) {
  if (items.Count() == 0) items.Add("?,");
  result_.Clear();
  bool any = WithItems(items, TWregMode::ListKeys);
  items.Assign(&result_);
  return any;
}

bool TWreg::ListValueNames(TStringList& items) {
  result_.Clear();
  bool any = WithItems(items, TWregMode::ListValues);
  items.Assign(&result_);
  return any;
}

bool TWreg::WithItems(const TStringList& items, TWregMode mode) {
  ComponentsSwap swap(components_, items);
  return ProcessItems(mode);
}

// ---- the pass -------------------------------------------------------------------

bool TWreg::ProcessItems(TWregMode mode) {
  struct ForgetRoot {
    TWregRoot& root;
    ~ForgetRoot() { root = {}; }
  } forget{root_};

  std::unique_ptr<TWregStorage> storage = TWregStorage::Open(*this, mode);
  if (!storage) return false;
  bool any = false;
  for (int i = 0; i < components_.Count(); ++i) {
    TWregItemLine line = ParseItemLine(components_[i]);
    if (line.ignored) continue;
    bool needsLocation = mode == TWregMode::Load || mode == TWregMode::Save;
    if (needsLocation && line.location.empty()) continue;
    TWregItem item = ItemOf(line, i, mode);
    if (!storage->Select(item)) continue;
    bool stop = false;
    any = ProcessLine(*storage, mode, line, item, stop) || any;
    if (stop) break;
  }
  storage->Release();
  return any;
}

TWregItem TWreg::ItemOf(const TWregItemLine& line, int index, TWregMode mode) const {
  TWregItem item;
  item.index = index;
  item.valueName = line.valueName;
  item.keyPath = ItemKeyPath(RegistryPath, line.subKey);
  bool useCommon = mode == TWregMode::Load || mode == TWregMode::Save || mode == TWregMode::ListValues;
  item.section = ItemIniSection(line.subKey, INIFileSectionPrefix, useCommon);
  return item;
}

// Errors of one line end that line only; the pass goes on.
bool TWreg::ProcessLine(TWregStorage& storage, TWregMode mode, const TWregItemLine& line, TWregItem& item,
                        bool& stop) {
  try {
    switch (mode) {
      case TWregMode::ListKeys: {
        std::vector<std::string> names = storage.KeyNames();
        result_.Clear();
        for (const std::string& n : names) result_.Add(n);
        stop = true;
        return true;
      }
      case TWregMode::ListValues:
        for (const std::string& n : storage.ValueNames()) result_.Add(n);
        return true;
      case TWregMode::Delete:
        return storage.DeleteItem();
      case TWregMode::Load:
      case TWregMode::Save:
        return LoadOrSaveLine(storage, mode, line, item);
    }
  } catch (const std::exception&) {
  }
  return false;
}

bool TWreg::LoadOrSaveLine(TWregStorage& storage, TWregMode mode, const TWregItemLine& line, TWregItem& item) {
  TWregTarget target = ResolveProperty(root_, line.propertyPath);
  bool isVirtual = !target.Found();
  bool isRequireProcessing = target.Found();
  TTypeKind itemType = target.type;
  DoBeforeProcessItem(this, target.name, item.index, isRequireProcessing, isVirtual, itemType);
  if (!isRequireProcessing || itemType == tkUnknown) return false;
  item.name = target.name;
  item.type = itemType;
  target.type = itemType;
  return mode == TWregMode::Load ? LoadLine(storage, item, target, isVirtual) : SaveLine(storage, item, target, isVirtual);
}

// A stored value that cannot be read or assigned is dropped (registry only),
// so that the next load does not stumble over it again. It was found all the
// same, so the line counts even when its value was of the wrong data type.
bool TWreg::LoadLine(TWregStorage& storage, const TWregItem& item, const TWregTarget& target, bool isVirtual) {
  bool found = false;
  try {
    Variant value;
    found = storage.Read(value);
    if (!found) return false;
    if (isVirtual)
      DoSetValue(this, item.name, item.index, value);
    else
      SetPropertyValue(target, root_.object, value);
  } catch (const std::exception&) {
    found = storage.DropUnreadable() || found;
  }
  return found;
}

// The line counts once its value is taken, even when writing it fails.
bool TWreg::SaveLine(TWregStorage& storage, const TWregItem& item, const TWregTarget& target, bool isVirtual) {
  Variant value = Variant::Null();
  if (isVirtual)
    DoGetValue(this, item.name, item.index, value);
  else
    value = GetPropertyValue(target, true);
  try {
    storage.Write(value);
  } catch (const std::exception&) {
  }
  return true;
}

// ---- overridable ------------------------------------------------------------------

void TWreg::DoSetValue(TObject* sender, const std::string& name, int index, const Variant& value) {
  if (!SetValue) return;
  Variant copy = value;
  if (!copy.IsEmptyOrNull() && copy.IsText()) copy = Variant::FromAnsi(DecodeStoredText(copy.ToAnsi()));
  SetValue(sender, name, index, copy);
}

void TWreg::DoGetValue(TObject* sender, const std::string& name, int index, Variant& value) {
  if (GetValue) GetValue(sender, name, index, value);
  if (!value.IsEmptyOrNull() && value.IsText()) value = Variant::FromAnsi(EncodeStoredText(value.ToAnsi()));
}

void TWreg::WriteCustomValue(TObject*, const std::string&, int, TTypeKind, const std::string&, const std::string&,
                             const Variant&) {}

bool TWreg::ReadCustomValue(TObject*, const std::string&, int, TTypeKind, const std::string&, const std::string&,
                            Variant&) {
  return false;
}

void TWreg::DoBeforeProcessItem(TObject* sender, const std::string& name, int index, bool& isRequireProcessing,
                                bool& isVirtual, TTypeKind& itemType) {
  if (BeforeProcessItem) BeforeProcessItem(sender, name, index, isRequireProcessing, isVirtual, itemType);
}

}  // namespace zym

/*
 * Implements run-time type information: TNotifyEvent dispatch, TPropInfo's chained builders and
 * checked accessors, and TClassInfo's registry of properties and methods. A TClassInfo owns its
 * TPropInfo and TMethodInfo objects through unique_ptr, so references handed out by AddProperty
 * stay valid as more are added. Look-ups walk from a class up its parent chain and match names
 * with SameText, ignoring case. Setters throw EPropertyError when the matching accessor was never
 * registered.
 */
#include "classes/TypeInfo.h"

#include "base/zymFormat.h"
#include "classes/ClassesErrors.h"
#include "classes/Component.h"
#include "classes/SameText.h"

namespace zym {

// A code-bound callable takes precedence. Otherwise a bound published method is called with data_
// as self, and an empty event does nothing.
void TNotifyEvent::operator()(TObject* sender) const {
  if (fn_) {
    fn_(sender);
  } else if (data_ && method_) {
    method_->Call(*data_, sender);
  }
}

// Each builder returns *this, so registration chains, as in AddProperty(name, kind).Access(get,
// set).Default(0).
TPropInfo& TPropInfo::Access(Getter get, Setter set) {
  get_ = std::move(get);
  set_ = std::move(set);
  return *this;
}

TPropInfo& TPropInfo::ObjectAccess(const TClassInfo& type, ObjectGetter get, ObjectSetter set) {
  objectType_ = &type;
  getObject_ = std::move(get);
  setObject_ = std::move(set);
  return *this;
}

TPropInfo& TPropInfo::MethodAccess(MethodGetter get, MethodSetter set) {
  getMethod_ = std::move(get);
  setMethod_ = std::move(set);
  return *this;
}

TPropInfo& TPropInfo::Enumeration(std::vector<std::string> identifiers) {
  identifiers_ = std::move(identifiers);
  return *this;
}

TPropInfo& TPropInfo::Default(int64_t ordinal) {
  hasDefault_ = true;
  default_ = ordinal;
  return *this;
}

TPropInfo& TPropInfo::NotStored() {
  stored_ = false;
  return *this;
}

void TPropInfo::ReadOnly() const {
  throw EPropertyError(Format("Property %s is read-only", name_.c_str()));
}

// A property without a getter reads as an empty Variant.
Variant TPropInfo::GetValue(const TObject& obj) const {
  if (!get_) return Variant();
  return get_(obj);
}

void TPropInfo::SetValue(TObject& obj, const Variant& value) const {
  if (!set_) ReadOnly();
  // Enumerations accept an identifier as text, resolved through SetEnumName, or a Boolean mapped
  // to ordinal 0 or 1. With BooleanIdentifiers, true and "true" both store 1.
  if (kind_ == tkEnumeration && value.IsText()) {
    SetEnumName(obj, value.ToAnsi());
    return;
  }
  if (kind_ == tkEnumeration && value.Type() == varBoolean) {
    set_(obj, Variant::FromInt32(value.ToBool() ? 1 : 0));
    return;
  }
  set_(obj, value);
}

int TPropInfo::IdentifierIndex(std::string_view identifier) const {
  for (size_t i = 0; i < identifiers_.size(); ++i)
    if (SameText(identifiers_[i], identifier)) return static_cast<int>(i);
  return -1;
}

// An ordinal outside the identifier range comes back as its number: 5 with two identifiers gives
// "5", and so does a negative value.
std::string TPropInfo::GetEnumName(const TObject& obj) const {
  const int64_t ordinal = GetValue(obj).ToInt64();
  if (ordinal >= 0 && ordinal < static_cast<int64_t>(identifiers_.size()))
    return identifiers_[static_cast<size_t>(ordinal)];
  return std::to_string(ordinal);
}

void TPropInfo::SetEnumName(TObject& obj, std::string_view identifier) const {
  if (!set_) ReadOnly();
  const int index = IdentifierIndex(identifier);
  // An unknown identifier is rejected rather than stored, and a known one is stored as its 32-bit
  // ordinal index.
  if (index < 0)
    throw EPropertyError(Format("Invalid property value: %.*s is no identifier of %s",
                                static_cast<int>(identifier.size()), identifier.data(), name_.c_str()));
  set_(obj, Variant::FromInt32(index));
}

TObject* TPropInfo::GetObject(const TObject& obj) const {
  return getObject_ ? getObject_(obj) : nullptr;
}

void TPropInfo::SetObject(TObject& obj, TObject* value) const {
  if (!setObject_) ReadOnly();
  // Null is accepted. Otherwise the object must inherit from the declared type, when one is set.
  if (value && objectType_ && !value->InheritsFrom(*objectType_))
    throw EPropertyError(Format("Invalid property value: %s is no %s (property %s)",
                                value->ClassName().c_str(), objectType_->Name().c_str(), name_.c_str()));
  setObject_(obj, value);
}

TNotifyEvent TPropInfo::GetMethod(const TObject& obj) const {
  return getMethod_ ? getMethod_(obj) : TNotifyEvent();
}

void TPropInfo::SetMethod(TObject& obj, const TNotifyEvent& value) const {
  if (!setMethod_) ReadOnly();
  setMethod_(obj, value);
}

TClassInfo::TClassInfo(std::string name, const TClassInfo* parent, Factory create)
    : name_(std::move(name)), parent_(parent), create_(std::move(create)) {}

TPropInfo& TClassInfo::AddProperty(std::string name, TTypeKind kind) {
  // Held through unique_ptr, so the returned reference survives later growth of properties_.
  properties_.push_back(std::make_unique<TPropInfo>(std::move(name), kind));
  return *properties_.back();
}

TClassInfo& TClassInfo::AddMethod(std::string name, std::function<void(TObject&, TObject*)> call) {
  methods_.push_back(std::make_unique<TMethodInfo>(TMethodInfo{std::move(name), std::move(call)}));
  return *this;
}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  // The walk starts at this class, so a class counts as inheriting from itself.
  for (const TClassInfo* c = this; c; c = c->parent_)
    if (c == &other) return true;
  return false;
}

std::vector<const TPropInfo*> TClassInfo::Properties() const {
  // Example: a parent with Name and Color, and a child republishing color and adding Width, gives
  // [Name, child's color, Width]. Every equal entry is replaced, since the inner loop does not
  // stop at the first.
  std::vector<const TPropInfo*> result = parent_ ? parent_->Properties() : std::vector<const TPropInfo*>{};
  for (const auto& p : properties_) {
    // A class may republish an ancestor's property; it keeps the ancestor's place.
    bool replaced = false;
    for (auto& existing : result) {
      if (SameText(existing->Name(), p->Name())) {
        existing = p.get();
        replaced = true;
      }
    }
    if (!replaced) result.push_back(p.get());
  }
  return result;
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
  // The nearest class is searched first, so a republished property shadows the ancestor's.
  for (const TClassInfo* c = this; c; c = c->parent_)
    for (const auto& p : c->properties_)
      if (SameText(p->Name(), name)) return p.get();
  return nullptr;
}

const TMethodInfo* TClassInfo::FindMethod(std::string_view name) const {
  for (const TClassInfo* c = this; c; c = c->parent_)
    for (const auto& m : c->methods_)
      if (SameText(m->Name, name)) return m.get();
  return nullptr;
}

TComponent* TClassInfo::Create(TComponent* owner) const {
  // Without a factory, the class cannot be instantiated by name.
  if (!create_) throw EClassNotFound(Format("Class %s cannot be created from a form", name_.c_str()));
  return create_(owner);
}

const std::vector<std::string>& BooleanIdentifiers() {
  // The order makes False 0 and True 1, matching the ordinals SetValue gives Booleans.
  static const std::vector<std::string> names{"False", "True"};
  return names;
}

}  // namespace zym

#pragma once
// Published properties and methods, found by name at run time.
//
// Every class that publishes something describes itself once, in a function
// StaticClassInfo() that builds a TClassInfo with explicit AddProperty and
// AddMethod calls. Look-ups walk from the class to its ancestors, ignoring
// letter case, the way form streams, the settings store and the translator
// expect.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/Variant.h"

namespace zym {

class TObject;
class TComponent;
class TClassInfo;

// The kind of a property. The numbers are stored and compared by the settings
// store, so they never change.
enum TTypeKind : uint8_t {
  tkUnknown = 0, tkInteger = 1, tkChar = 2, tkEnumeration = 3, tkFloat = 4,
  tkString = 5, tkSet = 6, tkClass = 7, tkMethod = 8, tkWChar = 9,
  tkLString = 10, tkWString = 11, tkVariant = 12, tkArray = 13, tkRecord = 14,
  tkInterface = 15, tkInt64 = 16, tkDynArray = 17,
};

// A published method: something a stored form can bind an event to by name.
// Published methods of this library all have the notification shape.
struct TMethodInfo {
  std::string Name;
  std::function<void(TObject& self, TObject* sender)> Call;
};

// A notification event (Sender only). It is bound either in code, to any
// callable, or by a stored form, to a published method of an object; only the
// second kind has a name and is written back into a form stream.
class TNotifyEvent {
 public:
  TNotifyEvent() = default;
  // Implicit, so that a lambda can be assigned to an event directly.
  template <class F>
    requires(!std::is_same_v<std::decay_t<F>, TNotifyEvent> && std::is_invocable_v<F&, TObject*>)
  TNotifyEvent(F fn) : fn_(std::move(fn)) {}
  TNotifyEvent(TObject* data, const TMethodInfo* method) : data_(data), method_(method) {}

  explicit operator bool() const { return fn_ || (data_ && method_); }
  void operator()(TObject* sender) const;
  const TMethodInfo* Method() const { return method_; }
  TObject* Data() const { return data_; }

 private:
  std::function<void(TObject*)> fn_;
  TObject* data_ = nullptr;
  const TMethodInfo* method_ = nullptr;
};

// One published property. Values cross as variants: integer kinds as 32- or
// 64-bit integers, the floating kind as a double, text kinds as text,
// enumerations as their ordinal (or, through GetEnumName/SetEnumName, their
// identifier). Object and method kinds have accessors of their own.
class TPropInfo {
 public:
  using Getter = std::function<Variant(const TObject&)>;
  using Setter = std::function<void(TObject&, const Variant&)>;
  using ObjectGetter = std::function<TObject*(const TObject&)>;
  using ObjectSetter = std::function<void(TObject&, TObject*)>;
  using MethodGetter = std::function<TNotifyEvent(const TObject&)>;
  using MethodSetter = std::function<void(TObject&, const TNotifyEvent&)>;

  TPropInfo(std::string name, TTypeKind kind) : name_(std::move(name)), kind_(kind) {}

  // Builders used by the classes' registration functions.
  TPropInfo& Access(Getter get, Setter set = nullptr);
  TPropInfo& ObjectAccess(const TClassInfo& type, ObjectGetter get, ObjectSetter set = nullptr);
  TPropInfo& MethodAccess(MethodGetter get, MethodSetter set);
  TPropInfo& Enumeration(std::vector<std::string> identifiers);
  TPropInfo& Default(int64_t ordinal);  // ordinal kinds: the writer leaves this value out
  TPropInfo& NotStored();               // never written to a form stream

  const std::string& Name() const { return name_; }
  TTypeKind Kind() const { return kind_; }
  bool Writable() const { return set_ || setObject_ || setMethod_; }
  bool Stored() const { return stored_; }
  bool HasDefault() const { return hasDefault_; }
  int64_t DefaultValue() const { return default_; }
  const TClassInfo* ObjectType() const { return objectType_; }  // tkClass only
  const std::vector<std::string>& Identifiers() const { return identifiers_; }

  Variant GetValue(const TObject& obj) const;
  void SetValue(TObject& obj, const Variant& value) const;  // EPropertyError when read-only

  std::string GetEnumName(const TObject& obj) const;
  void SetEnumName(TObject& obj, std::string_view identifier) const;  // ignoring case
  int IdentifierIndex(std::string_view identifier) const;             // -1 when unknown

  TObject* GetObject(const TObject& obj) const;
  void SetObject(TObject& obj, TObject* value) const;

  TNotifyEvent GetMethod(const TObject& obj) const;
  void SetMethod(TObject& obj, const TNotifyEvent& value) const;

 private:
  [[noreturn]] void ReadOnly() const;

  std::string name_;
  TTypeKind kind_;
  Getter get_;
  Setter set_;
  ObjectGetter getObject_;
  ObjectSetter setObject_;
  MethodGetter getMethod_;
  MethodSetter setMethod_;
  const TClassInfo* objectType_ = nullptr;
  std::vector<std::string> identifiers_;
  bool hasDefault_ = false;
  int64_t default_ = 0;
  bool stored_ = true;
};

// The run-time description of one class: name, ancestor, published
// properties in declaration order, published methods and, for classes a form
// stream may create, a factory.
class TClassInfo {
 public:
  using Factory = std::function<TComponent*(TComponent* owner)>;

  TClassInfo(std::string name, const TClassInfo* parent, Factory create = nullptr);
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;
  // Moving keeps every TPropInfo and TMethodInfo at its address.
  TClassInfo(TClassInfo&&) = default;

  TPropInfo& AddProperty(std::string name, TTypeKind kind);
  TClassInfo& AddMethod(std::string name, std::function<void(TObject&, TObject*)> call);

  const std::string& Name() const { return name_; }
  const TClassInfo* Parent() const { return parent_; }
  bool InheritsFrom(const TClassInfo& other) const;

  // Own and inherited, ancestors' first, each class in declaration order.
  std::vector<const TPropInfo*> Properties() const;
  const TPropInfo* FindProperty(std::string_view name) const;   // ignoring case
  const TMethodInfo* FindMethod(std::string_view name) const;   // ignoring case

  bool CanCreate() const { return static_cast<bool>(create_); }
  TComponent* Create(TComponent* owner) const;  // EClassNotFound when abstract

 private:
  std::string name_;
  const TClassInfo* parent_;
  Factory create_;
  std::vector<std::unique_ptr<TPropInfo>> properties_;  // stable addresses
  std::vector<std::unique_ptr<TMethodInfo>> methods_;
};

// Identifier lists of the enumerations the library itself publishes.
const std::vector<std::string>& BooleanIdentifiers();  // "False", "True"

}  // namespace zym

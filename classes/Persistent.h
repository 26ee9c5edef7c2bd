#pragma once
// The roots of the class library: TObject (run-time class) and TPersistent
// (assignable, with streamed properties beyond the published ones).
#include <string>

#include "classes/TypeInfo.h"

namespace zym {

class TFiler;

class TObject {
 public:
  virtual ~TObject() = default;
  static const TClassInfo& StaticClassInfo();
  virtual const TClassInfo& ClassType() const { return StaticClassInfo(); }
  const std::string& ClassName() const { return ClassType().Name(); }
  bool InheritsFrom(const TClassInfo& type) const { return ClassType().InheritsFrom(type); }

  const TPropInfo* FindProperty(std::string_view name) const { return ClassType().FindProperty(name); }
  const TMethodInfo* MethodAddress(std::string_view name) const { return ClassType().FindMethod(name); }
};

class TPersistent : public TObject {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  // Copies the content of source into this object. The default asks the
  // source (AssignTo); when neither side knows the other, EConvertError
  // "Cannot assign a <source class> to a <this class>".
  virtual void Assign(const TPersistent* source);

  // Streamed properties that are not published: a class announces them to
  // the filer with their read and write procedures.
  virtual void DefineProperties(TFiler& filer);

 protected:
  virtual void AssignTo(TPersistent& dest) const;
  [[noreturn]] void AssignError(const TPersistent* source) const;
};

// A checked down-cast: null when obj is absent or of another class.
template <class T>
T* DynamicCast(TObject* obj) {
  return obj && obj->InheritsFrom(T::StaticClassInfo()) ? static_cast<T*>(obj) : nullptr;
}
template <class T>
const T* DynamicCast(const TObject* obj) {
  return obj && obj->InheritsFrom(T::StaticClassInfo()) ? static_cast<const T*>(obj) : nullptr;
}

}  // namespace zym

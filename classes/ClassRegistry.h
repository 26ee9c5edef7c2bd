#pragma once
// Classes known by name, so that a form stream can create the components it
// names, and the finder of live top-level components that stored forms refer
// to by name ("Module.Component").
#include <functional>
#include <string_view>

#include "classes/TypeInfo.h"

namespace zym {

// Registering the same class twice is harmless; another class under a name
// already taken raises EComponentError. Names compare ignoring case.
void RegisterClass(const TClassInfo& type);
void UnRegisterClass(const TClassInfo& type);
const TClassInfo* GetClass(std::string_view name);   // null when unknown
const TClassInfo& FindClass(std::string_view name);  // EClassNotFound "Class X not found"

// Finders asked, in registration order, for a top-level component by name.
using TFindGlobalComponent = std::function<TComponent*(std::string_view name)>;
int RegisterFindGlobalComponent(TFindGlobalComponent finder);  // returns a cookie
void UnregisterFindGlobalComponent(int cookie);
TComponent* FindGlobalComponent(std::string_view name);

}  // namespace zym

#pragma once
// Host parameters of a call, read and written by name through the call's
// parameter list interface (valid while a TPluginCall is in force).
#include <string>

#include "platform/Variant.h"
#include "zymplugin.h"

namespace zym {

// The call's parameter list, or none.
IzymParamsListA* CallParams(const TPluginCallRec* rec);

// The value of a parameter; Empty when the call has no such parameter.
Variant ReadParam(const TPluginCallRec* rec, const char* name);
inline bool IsAbsent(const Variant& v) { return v.IsEmptyOrNull(); }
// Text of a parameter, Default when it is absent.
std::string ReadTextParam(const TPluginCallRec* rec, const char* name, const std::string& def = {});

bool HasParam(const TPluginCallRec* rec, const char* name);
// Sets the item RESULT the host put into the list; without it the value is dropped.
void WriteResult(const TPluginCallRec* rec, const Variant& value);

}  // namespace zym

/*
 * Reads and writes a plug-in call's named parameters through the host's parameter list. CallParams
 * reaches that list through the call record, and each other function gets the list first. When
 * there is none, the function falls back to Empty, the default, false or no action. Failing host
 * calls go through OleCheck.
 */
#include "plugins/zymPluginParams.h"

#include "common/zymParamsListIntf.h"

namespace zym {

IzymParamsListA* CallParams(const TPluginCallRec* rec) {
  if (!rec || !rec->Params) return nullptr;
  // Params points at a slot that holds the list pointer, so it is dereferenced once more.
  return *static_cast<IzymParamsListA* const*>(rec->Params);
}

Variant ReadParam(const TPluginCallRec* rec, const char* name) {
  IzymParamsListA* params = CallParams(rec);
  if (!params) return Variant();
  zymVARIANT raw{};
  OleCheck(params->lpVtbl->GetValue(params, name, 0, -1, &raw));
  return AdoptVariant(raw);
}

std::string ReadTextParam(const TPluginCallRec* rec, const char* name, const std::string& def) {
  const Variant v = ReadParam(rec, name);
  // Both Empty and Null give def, so a parameter that is present but Null reads as the default.
  return IsAbsent(v) ? def : v.ToAnsi();
}

bool HasParam(const TPluginCallRec* rec, const char* name) {
  IzymParamsListA* params = CallParams(rec);
  if (!params) return false;
  int32_t index = -1;
  OleCheck(params->lpVtbl->IndexOf(params, name, 0, -1, &index));
  // A negative index means the name is not in the list.
  return index >= 0;
}

void WriteResult(const TPluginCallRec* rec, const Variant& value) {
  IzymParamsListA* params = CallParams(rec);
  if (!params) return;
  TIntfRef<IzymParamsListItemA> item;
  const zymVARIANT view = VariantView(value);
  // The returned item lands in item and is not used further; only the value passed by view matters
  // here.
  OleCheck(params->lpVtbl->SetValue(params, ZYM_PARAM_RESULT, &view, 0, item.Out()));
}

}  // namespace zym

// The typed readers of a registry key, the same on every system: each takes
// the value from LookUpValue, checks its data type and turns the registry's
// binary form back into its own.
#include "base/zymFormat.h"
#include "platform/AnsiText.h"
#include "platform/registry/RegText.h"
#include "platform/registry/Registry.h"

namespace zym {

namespace {

[[noreturn]] void FailValue(const char* what, std::string_view name) {
  throw ERegistryError(Format("%s \"%.*s\"", what, static_cast<int>(name.size()), name.data()));
}

}  // namespace

const RegValue& Registry::TypedValue(std::string_view name, uint32_t type1, uint32_t type2) {
  const RegValue* v = LookUpValue(name);
  if (!v) throw ERegistryError(Format("Registry value \"%.*s\" does not exist", static_cast<int>(name.size()), name.data()));
  if (v->type != type1 && v->type != type2) FailValue("Invalid data type for", name);
  return *v;
}

int32_t Registry::ReadInteger(std::string_view name) {
  const RegValue& v = TypedValue(name, REG_DWORD, REG_DWORD);
  if (v.data.size() != 4) FailValue("Invalid data size for", name);
  return static_cast<int32_t>(v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (static_cast<uint32_t>(v.data[3]) << 24));
}

std::vector<uint8_t> Registry::ReadBinaryData(std::string_view name) { return TypedValue(name, REG_BINARY, REG_BINARY).data; }

std::string Registry::ReadString(std::string_view name) {
  return Utf8ToAnsi(RegDataToUtf8(TypedValue(name, REG_SZ, REG_EXPAND_SZ).data));
}

}  // namespace zym

// The typed writers of a registry key, the same on every system: each turns
// its value into the registry's binary form and hands it to WriteValue.
#include "platform/AnsiText.h"
#include "platform/registry/RegText.h"
#include "platform/registry/Registry.h"

namespace zym {

void Registry::WriteInteger(std::string_view name, int32_t value) {
  WriteValue(name, REG_DWORD, RegDwordData(static_cast<uint32_t>(value)));
}

void Registry::WriteBinaryData(std::string_view name, const std::vector<uint8_t>& data) { WriteValue(name, REG_BINARY, data); }

void Registry::WriteString(std::string_view name, std::string_view text) {
  WriteValue(name, REG_SZ, RegStringData(AnsiToUtf8(text)));
}

void Registry::WriteExpandString(std::string_view name, std::string_view text) {
  WriteValue(name, REG_EXPAND_SZ, RegStringData(AnsiToUtf8(text)));
}

}  // namespace zym

/*
 * Fills the host's module-information buffer: a fixed header, sized by TPluginModuleInfo, followed
 * by the description and command texts packed one after the other, each reached through a length
 * field and an address field in the header.
 */
#include "plugins/zymModuleInfo.h"

#include <cstring>

#include "zymplugin.h"

namespace zym {

namespace {
template <typename T>
void Put(uint8_t* base, size_t offset, T value) {
  // memcpy avoids alignment demands on the host's buffer.
  std::memcpy(base + offset, &value, sizeof value);
}

// Places Text at Offset and fills its length and address fields; an empty
// text leaves both 0.
void PutText(uint8_t* base, size_t& offset, const std::string& text, size_t lengthField,
             size_t addressField) {
  if (text.empty()) return;
  std::memcpy(base + offset, text.data(), text.size());
  Put<uint32_t>(base, lengthField, static_cast<uint32_t>(text.size()));
  // The stored address points into the host's buffer itself, just past the header or the preceding
  // text.
  Put<const void*>(base, addressField, base + offset);
  offset += text.size();
}
}  // namespace

bool WriteModuleInfo(void* info, const TModuleInfoContent& c, int32_t& needed) {
  constexpr size_t header = sizeof(TPluginModuleInfo);
  needed = static_cast<int32_t>(header + c.Description.size() + c.Commands.size());
  if (!info) return false;
  auto* base = static_cast<uint8_t*>(info);
  uint32_t structSize;
  std::memcpy(&structSize, base, sizeof structSize);
  if (structSize < header) return false;

  // Everything after the size word is cleared, so an empty text leaves its length and address 0.
  std::memset(base + sizeof structSize, 0, header - sizeof structSize);
  Put<uint32_t>(base, offsetof(TPluginModuleInfo, ModuleTypes),
                c.ModuleType | (static_cast<uint32_t>(c.Capabilities & 7) << 16));
  Put<uint32_t>(base, offsetof(TPluginModuleInfo, InterfaceVersion), ZYM_PLUGIN_INTERFACE_VERSION);
  Put<float>(base, offsetof(TPluginModuleInfo, ModuleVersion), c.ModuleVersion);
  Put<uint8_t>(base, offsetof(TPluginModuleInfo, InfoFlag), c.InfoFlag);
  // The header is complete here, so a buffer too small for the texts still reports version and
  // type.
  if (static_cast<uint32_t>(needed) > structSize) return false;

  size_t offset = header;
  PutText(base, offset, c.Description, offsetof(TPluginModuleInfo, DescriptionLength),
          offsetof(TPluginModuleInfo, Description));
  PutText(base, offset, c.Commands, offsetof(TPluginModuleInfo, CommandsLength),
          offsetof(TPluginModuleInfo, Commands));
  return true;
}

}  // namespace zym

/*
 * Embedded module resources do not exist here; every look-up finds nothing.
 */
#include "platform/ModuleResources.h"

namespace zym {

std::optional<std::span<const uint8_t>> FindModuleResource(std::string_view) { return std::nullopt; }

}  // namespace zym

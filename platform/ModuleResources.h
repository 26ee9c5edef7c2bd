#pragma once
// Raw-data (RCDATA) resources that the system keeps in a module file. On
// Windows the build compiles them in with a resource script; POSIX has no
// such resources and links them in as data (classes/Resources.h).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zym {

// The RCDATA resource Name of the module that holds this code, found in any
// letter case; none when absent or when the system has no resources. The
// bytes stay valid while the module is loaded.
std::optional<std::span<const uint8_t>> FindModuleResource(std::string_view name);

}  // namespace zym

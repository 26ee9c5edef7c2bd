#pragma once
// Named raw-data resources carried by the library. The build embeds files as
// byte arrays (cmake/ZymResources.cmake) whose generated code registers them
// here when the library is loaded, or, on Windows, as RCDATA resources of the
// module (platform/ModuleResources.h); run-time code finds them by name.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zym {

// Called by the generated code; data must live as long as the library.
// Returns true so that it can initialise a static.
bool RegisterResource(const char* name, const uint8_t* data, size_t size);

// Names compare ignoring case, as resource names do. Registered resources
// first, then the module's own.
std::optional<std::span<const uint8_t>> FindResource(std::string_view name);
// EResNotFound "Resource X not found" when absent.
std::span<const uint8_t> LoadResource(std::string_view name);

}  // namespace zym

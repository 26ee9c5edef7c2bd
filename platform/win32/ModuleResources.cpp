/*
 * Finds a named raw-data resource in the module that holds this code, which may be a library
 * rather than the program, and returns a view of its bytes.
 */
#include "platform/ModuleResources.h"

#include <windows.h>

#include "platform/Modules.h"
#include "platform/win32/WideNames.h"

namespace zym {

// Named resources are stored under upper-case names and found in any case.
std::optional<std::span<const uint8_t>> FindModuleResource(std::string_view name) {
  if (name.empty()) return std::nullopt;
  // The address of this function names the module it lives in.
  auto module = static_cast<HMODULE>(ModuleOfAddress(reinterpret_cast<const void*>(&FindModuleResource)));
  HRSRC info = ::FindResourceW(module, win32::WideName(name).c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (info == nullptr) return std::nullopt;
  HGLOBAL loaded = ::LoadResource(module, info);
  const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
  if (data == nullptr) return std::nullopt;
  // The bytes belong to the loaded module image, so the view stays valid only while that module
  // remains loaded.
  return std::span<const uint8_t>(static_cast<const uint8_t*>(data), ::SizeofResource(module, info));
}

}  // namespace zym

#pragma once
// Loaded modules (the host program and the libraries in the process): find
// one by name or by an address inside it, look up its exported symbols and
// its file name. Handles are borrowed: they stay valid while the module stays
// loaded and are never released by the caller, like the handles a host passes.
#include <string>
#include <string_view>

namespace zym {

using ModuleHandle = void*;

// The loaded module whose file name is Name: a full path, a base file name
// ("libplatform.so") or a library's internal name. An empty name gives the
// main program. Loads nothing; nullptr when no such module is loaded.
ModuleHandle GetLoadedModule(std::string_view name);

// The module that contains Address (code or data); nullptr when none does.
ModuleHandle ModuleOfAddress(const void* address);

// Address of the exported symbol Name, looked up in Module and then in the
// libraries it depends on; nullptr when none exports it.
void* GetModuleSymbol(ModuleHandle module, std::string_view name);

// Full file name of Module; nullptr means the main program. Empty when the
// handle names no loaded module.
std::string GetModuleFileName(ModuleHandle module);

}  // namespace zym

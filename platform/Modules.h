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

// True when Module is the handle of a module loaded in this process. A
// handle that comes from outside (a host's parameter) is checked with this
// before use: the loader does not check the handles it is given.
bool IsLoadedModule(ModuleHandle module);

// Address of the exported symbol Name, looked up in Module and then in the
// libraries it depends on; nullptr when none exports it or when Module is no
// loaded module's handle.
void* GetModuleSymbol(ModuleHandle module, std::string_view name);

// Full file name of Module; nullptr means the main program. Empty when the
// handle names no loaded module.
std::string GetModuleFileName(ModuleHandle module);

// Loads the library at Path with everything it needs (a library already
// loaded gets one more reference); nullptr when it cannot be loaded, and then
// error, when given, has the loader's reason. Unlike the handles above, this
// one is owned: UnloadModule gives it back.
ModuleHandle LoadModule(const std::string& path);
ModuleHandle LoadModule(const std::string& path, std::string& error);
void UnloadModule(ModuleHandle module);

}  // namespace zym

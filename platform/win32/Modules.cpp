// Loaded modules on Windows: module handles are the system's (the base
// address of the module), found and named by the loader.
#include "platform/Modules.h"

#include <windows.h>
#include <psapi.h>
// windows.h names GetModuleFileNameA/W through a macro; ours is meant here.
#undef GetModuleFileName

#include <string>
#include <vector>

#include "platform/win32/WideNames.h"


namespace zym {

namespace {

// Every module loaded in the process, the main program first.
std::vector<HMODULE> LoadedModules() {
  std::vector<HMODULE> modules(256);
  for (;;) {
    DWORD needed = 0;
    const DWORD bytes = static_cast<DWORD>(modules.size() * sizeof(HMODULE));
    if (!::EnumProcessModules(::GetCurrentProcess(), modules.data(), bytes, &needed)) return {};
    if (needed <= bytes) {
      modules.resize(needed / sizeof(HMODULE));
      return modules;
    }
    modules.resize(needed / sizeof(HMODULE) + 16);
  }
}

std::wstring FileNameOf(HMODULE module) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    if (n < name.size()) {
      name.resize(n);
      return name;
    }
    name.resize(name.size() * 2);
  }
}

// The system's description of an error code, on one line.
std::string SystemErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::wstring line(text ? text : L"", n);
  if (text) ::LocalFree(text);
  while (!line.empty() && (line.back() == L'\r' || line.back() == L'\n' || line.back() == L' ')) line.pop_back();
  return line.empty() ? "error " + std::to_string(code) : win32::AnsiName(line);
}

}  // namespace

bool IsLoadedModule(ModuleHandle module) {
  if (module == nullptr) return false;
  // Compared, never dereferenced: a stray handle must not reach the loader.
  for (HMODULE loaded : LoadedModules())
    if (loaded == module) return true;
  return false;
}

ModuleHandle GetLoadedModule(std::string_view name) {
  if (name.empty()) return ::GetModuleHandleW(nullptr);
  // Full paths and base file names, with or without the ".dll" the loader adds.
  return ::GetModuleHandleW(win32::WideName(name).c_str());
}

ModuleHandle ModuleOfAddress(const void* address) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
    return nullptr;
  return module;
}

void* GetModuleSymbol(ModuleHandle module, std::string_view name) {
  if (!IsLoadedModule(module)) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), std::string(name).c_str()));
}

std::string GetModuleFileName(ModuleHandle module) {
  if (module != nullptr && !IsLoadedModule(module)) return {};
  return win32::AnsiName(FileNameOf(static_cast<HMODULE>(module)));
}

ModuleHandle LoadModule(const std::string& path, std::string& error) {
  HMODULE module = ::LoadLibraryW(win32::WideName(path).c_str());
  if (module == nullptr) error = SystemErrorText(::GetLastError());
  return module;
}

ModuleHandle LoadModule(const std::string& path) {
  std::string error;
  return LoadModule(path, error);
}

void UnloadModule(ModuleHandle module) {
  if (module != nullptr) ::FreeLibrary(static_cast<HMODULE>(module));
}

}  // namespace zym

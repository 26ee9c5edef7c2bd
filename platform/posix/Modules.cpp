#include "platform/Modules.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace zym {
namespace {

std::string_view BaseName(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string MainProgramFileName() {
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

// dlopen raises the module's reference count even with RTLD_NOLOAD; the
// count is given back at once because the handles we hand out are borrowed.
ModuleHandle Borrow(const char* fileName) {
  void* handle = dlopen(fileName, RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle;
}

ModuleHandle MainProgram() {
  void* handle = dlopen(nullptr, RTLD_LAZY);
  if (handle != nullptr) dlclose(handle);
  return handle;
}

bool IsMainProgram(const char* linkName) { return linkName == nullptr || linkName[0] == 0; }

// The file name of the first loaded library whose base name is Name.
std::string FindByBaseName(std::string_view name) {
  struct Search {
    std::string_view name;
    std::string found;
  } search{name, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (IsMainProgram(info->dlpi_name) || BaseName(info->dlpi_name) != s->name) return 0;
        s->found = info->dlpi_name;
        return 1;
      },
      &search);
  return search.found;
}

// The file names of every loaded library (the main program not included).
// Collected first and borrowed afterwards: the loader's list is not to be
// reopened from inside its own walk.
std::vector<std::string> LoadedLibraryNames() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (!IsMainProgram(info->dlpi_name)) static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
        return 0;
      },
      &names);
  return names;
}

}  // namespace

bool IsLoadedModule(ModuleHandle module) {
  if (module == nullptr) return false;
  if (module == MainProgram()) return true;
  // Compared, never dereferenced: a stray handle must not reach the loader.
  for (const std::string& name : LoadedLibraryNames())
    if (Borrow(name.c_str()) == module) return true;
  return false;
}

ModuleHandle GetLoadedModule(std::string_view name) {
  if (name.empty()) return MainProgram();
  const std::string wanted(name);
  // Full paths and the names a library was loaded or linked by.
  if (ModuleHandle handle = Borrow(wanted.c_str())) return handle;
  const std::string program = MainProgramFileName();
  if (!program.empty() && (wanted == program || BaseName(program) == wanted)) return MainProgram();
  const std::string found = FindByBaseName(wanted);
  return found.empty() ? nullptr : Borrow(found.c_str());
}

ModuleHandle ModuleOfAddress(const void* address) {
  Dl_info info;
  link_map* map = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr)
    return nullptr;
  return IsMainProgram(map->l_name) ? MainProgram() : Borrow(map->l_name);
}

void* GetModuleSymbol(ModuleHandle module, std::string_view name) {
  if (!IsLoadedModule(module)) return nullptr;
  return dlsym(module, std::string(name).c_str());
}

std::string GetModuleFileName(ModuleHandle module) {
  if (module != nullptr && !IsLoadedModule(module)) return {};
  link_map* map = nullptr;
  if (module != nullptr && (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)) return {};
  if (module == nullptr || IsMainProgram(map->l_name)) return MainProgramFileName();
  std::error_code ec;
  const auto path = std::filesystem::absolute(map->l_name, ec);
  return ec ? std::string(map->l_name) : path.string();
}

ModuleHandle LoadModule(const std::string& path, std::string& error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    error = why ? why : "unknown reason";
  }
  return handle;
}

ModuleHandle LoadModule(const std::string& path) {
  std::string error;
  return LoadModule(path, error);
}

void UnloadModule(ModuleHandle module) {
  if (module != nullptr) dlclose(module);
}

}  // namespace zym

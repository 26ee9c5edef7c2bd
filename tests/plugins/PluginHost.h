#pragma once
// A host that loads a plug-in library through the platform's module loading
// (dlopen on POSIX, LoadLibraryW on Windows) and drives its exports.
#include <cstddef>
#include <string>

#include "HostParamsList.h"
#include "zymplugin.h"

// The host's callbacks, exported from the test program for the plug-in to
// find by name: dllexport on Windows, default visibility (with
// ENABLE_EXPORTS) elsewhere.
#ifdef _WIN32
#  define HOST_CALLBACK extern "C" __declspec(dllexport)
#else
#  define HOST_CALLBACK extern "C" __attribute__((visibility("default")))
#endif

namespace host {

// The host program itself: its module handle and its full file name.
void* ProgramHandle();
std::string ProgramPath();
// The part of a full file name before its last separator ('/' or '\\'), kept.
std::string FolderOf(const std::string& path);

// A kind-4 buffer as the host hands it to the plug-in, from the allocator
// the two share; the host frees what the Data block holds after the call.
void* NewBuffer(const std::string& octets);
void FreeBuffer(void* buffer);

class Library {
 public:
  explicit Library(const char* path);
  ~Library();
  bool Loaded() const { return handle_ != nullptr; }
  void* Handle() const { return handle_; }
  // The loader's reason when the library could not be loaded.
  const std::string& Error() const { return error_; }
  // The library's full file name as the loader names it.
  std::string FileName() const;
  void* Symbol(const char* name) const;

  TCreatePluginInstance Create = nullptr;
  TFreePluginInstance Free = nullptr;
  TGetModuleInfo GetModuleInfo = nullptr;
  TGetOptionsDialog GetOptionsDialog = nullptr;
  TShowOptionsDialog ShowOptionsDialog = nullptr;
  TExecutePluginCommand Execute = nullptr;
  TProcessData ProcessData = nullptr;
  TGetLogEx GetLogEx = nullptr;

 private:
  std::string error_;
  void* handle_;
};

// One call record with the host's own parameter list in Params.
struct Call {
  Call();
  TPluginCallRec rec{};
  List params;
  ParamsRef ref{};
};

// One plug-in instance as the host sees it.
class Instance {
 public:
  Instance(Library& lib, uint32_t moduleIndex);
  ~Instance();
  bool Created() const { return handle_ != 0; }
  uintptr_t Handle() const { return handle_; }
  uint32_t ModuleIndex() const { return index_; }

  // Runs COMMAND with the given parameters; Result gets RESULT when present.
  int32_t Command(const std::string& command, const List& extra = List(), Value* result = nullptr,
                  uint8_t callTypes = 0);
  // Fetches and returns the whole log text (empties the queue).
  std::string Log();
  // GET-MODULE-PARAMETER.
  Value Param(const std::string& name);

  void Prepare(Call& call, uint8_t callTypes = 0) const;

 private:
  Library& lib_;
  uint32_t index_;
  uintptr_t handle_ = 0;
};

}  // namespace host

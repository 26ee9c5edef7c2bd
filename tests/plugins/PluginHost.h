#pragma once
// A host that loads a plug-in library with dlopen and drives its exports.
#include <string>

#include "HostParamsList.h"
#include "zymplugin.h"

namespace host {

class Library {
 public:
  explicit Library(const char* path);
  ~Library();
  bool Loaded() const { return handle_ != nullptr; }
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

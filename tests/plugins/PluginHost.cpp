/*
 * Backs the test host: helpers for the program's own module and shared buffers, a Library that
 * loads a plug-in and resolves its exports, a Call record whose Params carry the host list's
 * interface, and an Instance that drives one plug-in object. Instance creates through
 * Library::Create, stamps each record with Prepare before Execute or GetLogEx, and calls Free when
 * destroyed, so the library must be loaded and export both functions first.
 */
#include "PluginHost.h"

#include <cstring>
#include <vector>

#include "platform/Modules.h"
#include "platform/SharedMemory.h"
#include "zymplatform.h"

#ifdef _WIN32
// A library's copy of the runtime reads the host's tick through this, so
// the library's waits and due times follow a test's replaced tick.
HOST_CALLBACK uint64_t zymHostTick64(void) { return zymGetTick64(); }
#endif

namespace host {

void* ProgramHandle() { return zym::GetLoadedModule(""); }

std::string ProgramPath() { return zym::GetModuleFileName(nullptr); }

// With no separator, npos + 1 wraps to 0 and the result is empty; "/a/b.so" gives "/a/".
std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of("/\\") + 1); }

void* NewBuffer(const std::string& octets) {
  void* buffer = zym::SharedAlloc(octets.size());
  // A null allocation is returned as is, with nothing copied.
  if (buffer != nullptr) std::memcpy(buffer, octets.data(), octets.size());
  return buffer;
}

void FreeBuffer(void* buffer) { zym::SharedFree(buffer); }

// error_ is declared before handle_, so it is already constructed when LoadModule fills it;
// reordering those fields would break that.
Library::Library(const char* path) : handle_(zym::LoadModule(path, error_)) {
  // On failure every export pointer stays null.
  if (!handle_) return;
  Create = reinterpret_cast<TCreatePluginInstance>(Symbol("CreatePluginInstance"));
  Free = reinterpret_cast<TFreePluginInstance>(Symbol("FreePluginInstance"));
  GetModuleInfo = reinterpret_cast<TGetModuleInfo>(Symbol("GetModuleInfo"));
  GetOptionsDialog = reinterpret_cast<TGetOptionsDialog>(Symbol("GetOptionsDialog"));
  ShowOptionsDialog = reinterpret_cast<TShowOptionsDialog>(Symbol("ShowOptionsDialog"));
  Execute = reinterpret_cast<TExecutePluginCommand>(Symbol("ExecutePluginCommand"));
  ProcessData = reinterpret_cast<TProcessData>(Symbol("ProcessData"));
  GetLogEx = reinterpret_cast<TGetLogEx>(Symbol("GetLogEx"));
}

// The library stays loaded for the life of the process, as a host's plug-ins do.
Library::~Library() = default;

std::string Library::FileName() const { return handle_ ? zym::GetModuleFileName(handle_) : std::string(); }

void* Library::Symbol(const char* name) const { return handle_ ? zym::GetModuleSymbol(handle_, name) : nullptr; }

Call::Call() {
  rec.StructSize = sizeof rec;
  ref.ref = params.Intf();
  // The plug-in receives the ref record holding the list's interface, not the list itself.
  rec.Params = &ref;
}

Instance::Instance(Library& lib, uint32_t moduleIndex) : lib_(lib), index_(moduleIndex) {
  Call call;
  call.rec.ModuleIndex = moduleIndex;
  // A nonzero return leaves handle_ at 0, so Created() is false and the destructor skips Free.
  if (lib_.Create(&call.rec) == 0) handle_ = call.rec.PluginHandle;
}

Instance::~Instance() {
  if (!handle_) return;
  Call call;
  call.rec.PluginHandle = handle_;
  lib_.Free(&call.rec);
}

void Instance::Prepare(Call& call, uint8_t callTypes) const {
  call.rec.PluginHandle = handle_;
  call.rec.ModuleIndex = index_;
  call.rec.CallTypes = callTypes;
}

int32_t Instance::Command(const std::string& command, const List& extra, Value* result, uint8_t callTypes) {
  Call call;
  Prepare(call, callTypes);
  for (int i = 0; i < extra.Count(); ++i) call.params.Set(extra.At(i).name, extra.At(i).value);
  // COMMAND is set after the extras, so the argument wins over any COMMAND in extra; RESULT gets
  // an empty slot only when none was supplied.
  call.params.Set(ZYM_PARAM_COMMAND, Value::Text(command));
  if (result && !call.params.Has(ZYM_PARAM_RESULT)) call.params.Set(ZYM_PARAM_RESULT, Value());
  const int32_t rc = lib_.Execute(&call.rec);
  if (result) *result = call.params.Get(ZYM_PARAM_RESULT);
  return rc;
}

std::string Instance::Log() {
  Call call;
  Prepare(call);
  std::vector<char> buffer(1 << 16);
  call.rec.Data.Ptr = reinterpret_cast<uintptr_t>(buffer.data());
  call.rec.Data.Size = static_cast<int32_t>(buffer.size());
  const int32_t n = lib_.GetLogEx(&call.rec);
  // Size tells the plug-in the 64 KiB capacity; a zero or negative count yields an empty string.
  return std::string(buffer.data(), n > 0 ? n : 0);
}

Value Instance::Param(const std::string& name) {
  List extra;
  extra.Set(ZYM_PARAM_PARAM, Value::Text(name));
  Value result;
  // The return code is ignored; an unwritten RESULT comes back as an empty Value.
  Command(ZYM_CMD_GET_MODULE_PARAMETER, extra, &result);
  return result;
}

}  // namespace host

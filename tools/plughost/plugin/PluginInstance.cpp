/*
 * Binds the plug-in's exports and drives one instance through them. Each call builds a call record
 * on the stack through Prepare: handle, module index and a list reference to a fresh host
 * parameter list that lives only for the call. Commands add COMMAND to the given parameters.
 * ProcessData passes the octets in a buffer from the shared allocator. It then cuts the Result
 * list, which the batch owns, into packets at row markers. FetchLog drains the plug-in's log into
 * a per-thread buffer that grows when it is too small.
 */
#include "plugin/PluginInstance.h"

#include <cstring>
#include <filesystem>

#include "platform/AnsiText.h"
#include "platform/Modules.h"
#include "platform/SharedMemory.h"

namespace plughost {

// The executable's own path is looked for first; an empty path or a missing file falls back to the
// path set at build.
std::string DefaultPluginPath() {
  const std::string self = zym::GetModuleFileName(nullptr);
  if (!self.empty()) {
    std::error_code ec;
    const auto beside = std::filesystem::path(self).parent_path() / PLUGHOST_PLUGIN_FILE_NAME;
    if (std::filesystem::exists(beside, ec)) return beside.string();
  }
  return PLUGHOST_DEFAULT_PLUGIN;
}

TPluginLibrary::TPluginLibrary(const std::string& path) {
  std::string why;
  handle_ = zym::LoadModule(path, why);
  if (!handle_) {
    error_ = "cannot load the plug-in " + path + ": " + why;
    return;
  }
  // Only the first missing export is reported, but any missing one leaves error_ set, so Loaded()
  // is false.
  auto find = [&](const char* name) {
    void* symbol = zym::GetModuleSymbol(handle_, name);
    if (!symbol && error_.empty()) error_ = "the plug-in " + path + " does not export " + name;
    return symbol;
  };
  Create = reinterpret_cast<TCreatePluginInstance>(find("CreatePluginInstance"));
  Free = reinterpret_cast<TFreePluginInstance>(find("FreePluginInstance"));
  Execute = reinterpret_cast<TExecutePluginCommand>(find("ExecutePluginCommand"));
  ProcessData = reinterpret_cast<TProcessData>(find("ProcessData"));
  GetLogEx = reinterpret_cast<TGetLogEx>(find("GetLogEx"));
}

std::vector<TLogLine> SplitLog(const std::string& text) {
  std::vector<TLogLine> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) {
      // The first byte of each line gives its kind, high bit masked: 0x82 becomes 2 and Kind 1.
      // Values outside 1 to 3 count as info.
      const auto kind = static_cast<unsigned char>(text[pos]) & 0x7F;
      lines.push_back({kind >= 1 && kind <= 3 ? kind - 1 : ZYM_LOG_INFO,
                       zym::AnsiToUtf8(std::string_view(text).substr(pos + 1, end - pos - 1))});
    }
    // Empty lines between CRLFs are skipped; a last line without CRLF is still taken.
    pos = end + 2;
  }
  return lines;
}

TPluginInstance::TPluginInstance(TPluginLibrary& lib, uint32_t moduleIndex) : lib_(lib), index_(moduleIndex) {
  TPluginCallRec rec{};
  rec.StructSize = sizeof rec;
  rec.ModuleIndex = moduleIndex;
  // Creation takes an empty list, but the plug-in still gets a valid list interface.
  THostList params;
  TListRef ref{params.Intf()};
  rec.Params = &ref;
  // On refusal handle_ stays 0, so Created() is false and the destructor does not call Free.
  if (lib_.Create(&rec) == ZYM_PLUGIN_OK) handle_ = rec.PluginHandle;
}

TPluginInstance::~TPluginInstance() {
  if (!handle_) return;
  TPluginCallRec rec{};
  rec.StructSize = sizeof rec;
  rec.PluginHandle = handle_;
  lib_.Free(&rec);
}

// rec points at ref and ref at params, so both must outlive the export call.
void TPluginInstance::Prepare(TPluginCallRec& rec, TListRef& ref, THostList& params) const {
  rec.StructSize = sizeof rec;
  rec.PluginHandle = handle_;
  rec.ModuleIndex = index_;
  ref.Ref = params.Intf();
  rec.Params = &ref;
}

int32_t TPluginInstance::Command(const char* command, const std::vector<std::pair<std::string, TValue>>& params,
                                 uint8_t callTypes) {
  TPluginCallRec rec{};
  THostList list;
  TListRef ref;
  Prepare(rec, ref, list);
  rec.CallTypes = callTypes;
  for (const auto& [name, value] : params) list.Set(name, value);
  // Set last, so it replaces any COMMAND among params.
  list.Set(ZYM_PARAM_COMMAND, TValue::Text(command));
  return lib_.Execute(&rec);
}

std::string TPluginInstance::ModuleParameter(const char* name) {
  TPluginCallRec rec{};
  THostList list;
  TListRef ref;
  Prepare(rec, ref, list);
  list.Set(ZYM_PARAM_COMMAND, TValue::Text(ZYM_CMD_GET_MODULE_PARAMETER));
  list.Set(ZYM_PARAM_PARAM, TValue::Text(name));
  // An empty RESULT gives the plug-in an item to fill; the export's return code is not looked at.
  list.Set(ZYM_PARAM_RESULT, TValue());
  lib_.Execute(&rec);
  const TItem* result = list.Find(ZYM_PARAM_RESULT);
  return result && result->Value.Raw().vt == ZYM_VT_BSTR ? BstrToUtf8(result->Value.Raw().u.bstrVal) : std::string();
}

int32_t TPluginInstance::ProcessData(uint32_t dataSourceId, const uint8_t* data, size_t size,
                                     std::chrono::system_clock::time_point received, TPacketBatch& batch) {
  batch.Clear();
  TPluginCallRec rec{};
  THostList params;
  TListRef ref;
  Prepare(rec, ref, params);
  rec.DataSourceId = dataSourceId;
  rec.CallTypes = kCallTypes;
  // The octets go in a buffer of the shared allocator, because the plug-in
  // may grow it with the packets' text; the buffer that comes back is ours.
  auto* buffer = static_cast<uint8_t*>(zym::SharedAlloc(size ? size : 1));
  if (!buffer) return ZYM_PLUGIN_ERROR;
  std::memcpy(buffer, data, size);
  rec.Data.Kind = dkBuffer;
  rec.Data.Size = static_cast<int32_t>(size);
  rec.Data.Ptr = reinterpret_cast<uintptr_t>(buffer);
  TListRef resultRef{batch.Values.Intf()};
  rec.Result.Kind = dkListIntf;
  rec.Result.Ptr = reinterpret_cast<uintptr_t>(&resultRef);
  const int32_t rc = lib_.ProcessData(&rec);
  // Frees whatever buffer the plug-in left in Data.Ptr, or ours when it cleared the pointer.
  zym::SharedFree(rec.Data.Ptr ? reinterpret_cast<void*>(rec.Data.Ptr) : buffer);

  // Each row of the Result list is a packet; a last row without its marker too.
  const THostList& values = batch.Values;
  int first = 0;
  // Items [a, b, M, c], with M a marker, give packets [0,2) and [3,4). A lone marker gives an
  // empty packet; an empty list gives none.
  for (int i = 0; i <= values.Count(); ++i) {
    const bool end = i == values.Count();
    if (!end && !values.At(i).IsRowMarker()) continue;
    // Packets point into batch.Values, so they hold only until the next Clear.
    if (i > first || !end) batch.Packets.push_back(TPacket{dataSourceId, received, &values, first, i});
    first = i + 1;
  }
  return rc;
}

std::vector<TLogLine> TPluginInstance::FetchLog() {
  // Kept: a delivery may bring a log line each time.
  thread_local std::vector<char> buffer(1 << 16);
  for (int attempt = 0; attempt < 4; ++attempt) {
    TPluginCallRec rec{};
    THostList params;
    TListRef ref;
    Prepare(rec, ref, params);
    rec.Data.Ptr = reinterpret_cast<uintptr_t>(buffer.data());
    rec.Data.Size = static_cast<int32_t>(buffer.size());
    const int32_t n = lib_.GetLogEx(&rec);
    if (n > 0) return SplitLog(std::string(buffer.data(), static_cast<size_t>(n)));
    // When nothing was copied, Result.Ptr gives the size the waiting text needs.
    const auto needed = static_cast<size_t>(rec.Result.Ptr);
    if (needed <= buffer.size()) break;  // nothing waiting
    buffer.resize(needed + 4096);        // lines came in meanwhile: room for them
  }
  return {};
}

}  // namespace plughost

#pragma once
// The plug-in library as plughost drives it: loaded by the platform's module
// loader (dlopen, LoadLibraryW), one instance, commands with the host's own
// parameter list, the data path with the host's Result list, and the log.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "output/Packet.h"
#include "plugin/HostList.h"
#include "zymplugin.h"

namespace plughost {

// The plug-in loaded without --plugin: dnp3.so (on Windows dnp3.dll) beside
// the program, else the one the build made.
std::string DefaultPluginPath();

class TPluginLibrary {
 public:
  // Loads the library; on failure Error() says why.
  explicit TPluginLibrary(const std::string& path);
  TPluginLibrary(const TPluginLibrary&) = delete;
  TPluginLibrary& operator=(const TPluginLibrary&) = delete;
  bool Loaded() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

  TCreatePluginInstance Create = nullptr;
  TFreePluginInstance Free = nullptr;
  TExecutePluginCommand Execute = nullptr;
  TProcessData ProcessData = nullptr;
  TGetLogEx GetLogEx = nullptr;

 private:
  void* handle_ = nullptr;
  std::string error_;
};

struct TLogLine {
  int Kind = 0;  // ZYM_LOG_ERROR, _WARNING, _INFO
  std::string Text;
};

// Splits the text GetLogEx copies into its lines, in UTF-8 (the plug-in
// writes them in its code page).
std::vector<TLogLine> SplitLog(const std::string& text);

class TPluginInstance {
 public:
  TPluginInstance(TPluginLibrary& lib, uint32_t moduleIndex);
  ~TPluginInstance();  // frees the instance
  bool Created() const { return handle_ != 0; }

  // Runs a command; params are added to COMMAND. Returns the export's result.
  int32_t Command(const char* command, const std::vector<std::pair<std::string, TValue>>& params,
                  uint8_t callTypes = 0);
  // GET-MODULE-PARAMETER as text (empty when absent or not text).
  std::string ModuleParameter(const char* name);
  // Hands the octets of one delivery, received at that time, to the
  // plug-in; batch is emptied and then holds the packets it decoded.
  // Returns the export's result.
  int32_t ProcessData(uint32_t dataSourceId, const uint8_t* data, size_t size,
                      std::chrono::system_clock::time_point received, TPacketBatch& batch);
  // Fetches and empties the log.
  std::vector<TLogLine> FetchLog();

 private:
  void Prepare(TPluginCallRec& rec, TListRef& ref, THostList& params) const;

  TPluginLibrary& lib_;
  uint32_t index_;
  uintptr_t handle_ = 0;
};

// The module types plughost drives: type 0 (the request queue) and type 1
// (the data path).
inline constexpr uint8_t kCallTypes = 0x03;

}  // namespace plughost

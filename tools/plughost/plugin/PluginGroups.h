#pragma once
// The plug-in instances of a run and the data sources each serves. Sources
// that share a request file and own address share one instance, with a
// settings file of its own in a folder of the run's; each instance gets its
// sources in one SET-STATE.
//
// Commands go on the main thread, but for the port events, which come on
// the port's own thread (see THost::OnReopened); deliveries (ProcessData)
// come from the loop threads.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HostLog.h"
#include "plugin/PluginInstance.h"
#include "setup/SourcesFile.h"
#include "zymplatform.h"

namespace plughost {

class TPluginGroups {
 public:
  explicit TPluginGroups(THostLog& log) : log_(log) {}
  ~TPluginGroups();  // removes the settings files
  TPluginGroups(const TPluginGroups&) = delete;
  TPluginGroups& operator=(const TPluginGroups&) = delete;

  // A group for each request file and own address among sources, its
  // settings file written: an exit code.
  int Make(const std::vector<TSource>& sources, std::optional<uint32_t> minInterval);
  // Loads the plug-in library at path; false when it cannot.
  bool OpenLibrary(const std::string& path);
  // Creates each group's instance and LOADs it with window for its
  // notifications: an exit code.
  int Load(zymHWND window);
  // Hands each instance its sources; false when one refuses.
  bool SetStates(const std::vector<TSource>& sources);
  size_t Count() const { return groups_.size(); }

  // PORT-OPEN to each instance with a source whose port isStream.
  void TellPortsOpen(const std::function<bool(uint32_t id)>& isStream);
  // Tells the instance of data source id that its port opened or closed.
  void PortEvent(uint32_t id, const char* event);
  void ProcessData(uint32_t id, const uint8_t* data, size_t size, std::chrono::system_clock::time_point received,
                   TPacketBatch& batch);
  void ReloadSettings();
  // Prints the log lines the instances have waiting.
  void PrintLog();
  // UNLOADs the loaded instances and destroys them all.
  void Unload();

 private:
  // One plug-in instance and the sources it serves.
  struct TGroup {
    std::string Config;
    std::optional<uint32_t> OwnAddress;
    std::string SettingsFile;
    std::unique_ptr<TPluginInstance> Instance;
    bool Loaded = false;  // LOAD succeeded and UNLOAD is still to come
    std::vector<uint32_t> Sources;
  };

  int MakeGroups(const std::vector<TSource>& sources, std::optional<uint32_t> minInterval);
  int LoadGroup(TGroup& group, zymHWND window);
  int32_t SetState(TGroup& group, const std::vector<TSource>& sources);

  THostLog& log_;
  std::string settingsFolder_;
  std::string pluginPath_;
  std::unique_ptr<TPluginLibrary> library_;
  std::vector<std::unique_ptr<TGroup>> groups_;
  std::vector<TGroup*> bySource_;  // the group of data source id at id - 1
};

}  // namespace plughost

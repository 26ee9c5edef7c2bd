/*
 * Builds the plug-in instances of a run and routes calls to them. Make reads and checks each
 * request file and writes one settings file per group of sources that share a request file and own
 * address. OpenLibrary must come before Load, which creates and LOADs an instance per group.
 * SetStates then hands each instance its sources. bySource_ maps a 1-based data source id to its
 * group, so the port events and deliveries reach the instance serving that source. Unload, and
 * then the destructor, undo this in reverse: UNLOAD, free the instances, and remove the settings
 * folder.
 */
#include "plugin/PluginGroups.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "ExitCode.h"
#include "platform/Modules.h"
#include "plugin/RequestFile.h"
#include "plugin/SettingsFile.h"
#include "setup/FileText.h"

namespace plughost {

namespace {

// One SET-STATE line, "id;name;kind text". For example, id 3, name Meter and a serial port whose
// text is "COM1;9600" give "3;Meter;serial COM1,9600".
std::string DataSourceLine(uint32_t id, const TSource& source) {
  const TPortSetup& setup = source.Port;
  std::string text = setup.Kind == TPortKind::Tcp ? "tcp " : setup.Kind == TPortKind::Serial ? "serial " : "replay ";
  text += setup.Text;
  // A ';', CR or LF in the port text would split the field or the line, so each becomes ','.
  for (char& c : text)
    if (c == ';' || c == '\r' || c == '\n') c = ',';
  return std::to_string(id) + ";" + source.Name + ";" + text;
}

// A folder of the run's own for the settings files, readable by this user
// alone where the system has such rights.
bool MakeSettingsFolder(std::string& folder, std::string& error) {
#ifdef _WIN32
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  // Names are random; create_directory returns false without an error when the name is taken, so
  // another name is tried, up to 100 times. A real error ends the search.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto path = temp / ("plughost-" + std::to_string(random()));
    if (std::filesystem::create_directory(path, ec)) {
      folder = path.string();
      return true;
    }
    if (ec) break;
  }
  error = ec ? ec.message() : "no free name";
  return false;
#else
  // mkdtemp replaces the X's with a unique name and creates the folder for this user alone.
  char path[] = "/tmp/plughost-XXXXXX";
  if (!mkdtemp(path)) {
    error = std::strerror(errno);
    return false;
  }
  folder = path;
  return true;
#endif
}

}  // namespace

TPluginGroups::~TPluginGroups() {
  // The instances are freed before their settings files are removed.
  groups_.clear();
  if (!settingsFolder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(settingsFolder_, ec);
  }
}

int TPluginGroups::Make(const std::vector<TSource>& sources, std::optional<uint32_t> minInterval) {
  std::string error;
  if (!MakeSettingsFolder(settingsFolder_, error)) {
    log_.Own(ZYM_LOG_ERROR, "cannot make a folder for the settings file: " + error);
    return kExitFailure;
  }
  return MakeGroups(sources, minInterval);
}

// One group per request file and own address, each with its settings file.
int TPluginGroups::MakeGroups(const std::vector<TSource>& sources, std::optional<uint32_t> minInterval) {
  // The key is the request file and the own address, so sources with the same file but different
  // addresses get separate instances.
  std::map<std::pair<std::string, std::optional<uint32_t>>, TGroup*> byKey;
  for (size_t i = 0; i < sources.size(); ++i) {
    const TSource& source = sources[i];
    // The reference is null for a new key; the group made below is stored through it.
    TGroup*& group = byKey[{source.Config, source.OwnAddress}];
    if (!group) {
      std::string xml, error;
      if (!ReadFileText(source.Config, xml, error)) {
        log_.Own(ZYM_LOG_ERROR, "cannot read the request configuration " + source.Config + ": " + error);
        return kExitUsage;
      }
      std::vector<std::string> warnings;
      if (!CheckRequestXml(xml, source.Config, error, &warnings)) {
        log_.Own(ZYM_LOG_ERROR, error);
        return kExitUsage;
      }
      for (const std::string& warning : warnings) log_.Own(ZYM_LOG_WARNING, warning);
      groups_.push_back(std::make_unique<TGroup>());
      group = groups_.back().get();
      group->Config = source.Config;
      group->OwnAddress = source.OwnAddress;
      // Settings files are numbered from 1 in the order their groups are made.
      group->SettingsFile = settingsFolder_ + "/plughost-" + std::to_string(groups_.size()) + ".ini";
      std::ofstream(group->SettingsFile) << SettingsIniText({xml, minInterval, source.OwnAddress});
    }
    // Source ids are 1-based positions in sources; bySource_ gets one entry per source, in order,
    // so id - 1 indexes it.
    group->Sources.push_back(static_cast<uint32_t>(i + 1));
    bySource_.push_back(group);
  }
  return kExitOk;
}

bool TPluginGroups::OpenLibrary(const std::string& path) {
  pluginPath_ = path;
  library_ = std::make_unique<TPluginLibrary>(path);
  if (library_->Loaded()) return true;
  log_.Own(ZYM_LOG_ERROR, library_->Error());
  return false;
}

int TPluginGroups::Load(zymHWND window) {
  for (auto& group : groups_)
    if (const int code = LoadGroup(*group, window); code != kExitOk) return code;
  return kExitOk;
}

int TPluginGroups::LoadGroup(TGroup& group, zymHWND window) {
  const auto moduleIndex = static_cast<uint32_t>(&group - groups_.front().get()) + 1;
  group.Instance = std::make_unique<TPluginInstance>(*library_, moduleIndex);
  if (!group.Instance->Created()) {
    log_.Own(ZYM_LOG_ERROR, "the plug-in " + pluginPath_ + " refused to create an instance");
    return kExitFailure;
  }
  const auto self = reinterpret_cast<intptr_t>(zym::GetLoadedModule(""));
  const int32_t loaded = group.Instance->Command(
      ZYM_CMD_LOAD, {{ZYM_PARAM_REGISTRY_PATH, TValue::Text("\\Software\\plughost\\plughost")},
                     {ZYM_PARAM_APPLICATION_NAME, TValue::Text("plughost")},
                     {ZYM_PARAM_INI_FILE, TValue::Text(group.SettingsFile)},
                     {ZYM_PARAM_INI_SECTION_PREFIX, TValue::Text("")},
                     {ZYM_PARAM_HANDLE, TValue::Int(self)},
                     {ZYM_PARAM_MSG_PROC_HANDLE, TValue::Int(static_cast<int64_t>(window))}});
  // Loaded lets Unload send UNLOAD only to instances that accepted LOAD.
  group.Loaded = loaded == ZYM_PLUGIN_OK;
  // The plug-in's own log lines are printed before the host's error, so its reasons come first.
  PrintLog();
  if (loaded != ZYM_PLUGIN_OK) {
    log_.Own(ZYM_LOG_ERROR, "the plug-in " + pluginPath_ + " refused LOAD (result " + std::to_string(loaded) + ")");
    return kExitFailure;
  }
  return kExitOk;
}

bool TPluginGroups::SetStates(const std::vector<TSource>& sources) {
  for (auto& group : groups_) {
    const int32_t state = SetState(*group, sources);
    PrintLog();
    if (state != ZYM_PLUGIN_OK) {
      log_.Own(ZYM_LOG_ERROR, "the plug-in refused SET-STATE (result " + std::to_string(state) + ")");
      return false;
    }
  }
  return true;
}

int32_t TPluginGroups::SetState(TGroup& group, const std::vector<TSource>& sources) {
  std::string lines;
  // Each line ends in CRLF, the last one included.
  for (uint32_t id : group.Sources) lines += DataSourceLine(id, sources[id - 1]) + "\r\n";
  return group.Instance->Command(ZYM_CMD_SET_STATE,
                                 {{ZYM_PARAM_DATA_SOURCES_IN_CFG, TValue::Text(lines)}, {ZYM_PARAM_RESULT, TValue::Int(1)}},
                                 kCallTypes);
}

// Opening a port restarts the request queues of its instance's sources.
void TPluginGroups::TellPortsOpen(const std::function<bool(uint32_t id)>& isStream) {
  for (auto& group : groups_) {
    bool streams = false;
    // One PORT-OPEN per group is enough, whichever of its sources streams, and it names no source.
    for (uint32_t id : group->Sources) streams = streams || isStream(id);
    if (streams) group->Instance->Command(ZYM_CMD_EVENT, {{ZYM_PARAM_EVENT_TYPE, TValue::Text("PORT-OPEN")}}, kCallTypes);
  }
}

void TPluginGroups::PortEvent(uint32_t id, const char* event) {
  // Expects id between 1 and the number of sources.
  bySource_[id - 1]->Instance->Command(
      ZYM_CMD_EVENT, {{ZYM_PARAM_EVENT_TYPE, TValue::Text(event)}, {ZYM_PARAM_DATA_SOURCE_ID, TValue::Int(static_cast<int32_t>(id))}},
      kCallTypes);
}

void TPluginGroups::ProcessData(uint32_t id, const uint8_t* data, size_t size,
                                std::chrono::system_clock::time_point received, TPacketBatch& batch) {
  bySource_[id - 1]->Instance->ProcessData(id, data, size, received, batch);
}

void TPluginGroups::ReloadSettings() {
  for (auto& group : groups_)
    group->Instance->Command(ZYM_CMD_LOAD_SETTINGS_NOW,
                             {{ZYM_PARAM_INI_FILE, TValue::Text(group->SettingsFile)}, {ZYM_PARAM_NO_SAVE, TValue::Int(1)}});
}

void TPluginGroups::PrintLog() {
  for (const auto& group : groups_)
    if (group->Instance)
      for (const TLogLine& line : group->Instance->FetchLog()) log_.Print(line.Kind, line.Text);
}

void TPluginGroups::Unload() {
  for (auto& group : groups_) {
    // Groups that never loaded still get their instance destroyed below.
    if (!group->Loaded) continue;
    group->Instance->Command(ZYM_CMD_UNLOAD, {});
    group->Loaded = false;
  }
  // Printed while the instances still exist, so lines written during UNLOAD are not lost.
  PrintLog();
  for (auto& group : groups_) group->Instance.reset();
}

}  // namespace plughost

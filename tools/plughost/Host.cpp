#include "Host.h"

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "SettingsFile.h"

namespace plughost {

namespace {

std::atomic<THost*> gHost{nullptr};

constexpr uintptr_t kTimerDuration = 1;
// Octets of printed output that may wait for the reader of stdout.
constexpr size_t kOutputLimit = 1 << 20;

const char* KindWord(int kind) {
  return kind == ZYM_LOG_ERROR ? "error" : kind == ZYM_LOG_WARNING ? "warning" : "info";
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  text = s.str();
  return !in.bad();
}

std::string DataSourceLine(uint32_t id, const TSource& source) {
  const TPortSetup& setup = source.Port;
  std::string text = setup.Kind == TPortKind::Tcp ? "tcp " : setup.Kind == TPortKind::Serial ? "serial " : "replay ";
  text += setup.Text;
  for (char& c : text)
    if (c == ';' || c == '\r' || c == '\n') c = ',';
  return std::to_string(id) + ";" + source.Name + ";" + text;
}

}  // namespace

THost::THost(TOptions options)
    : options_(std::move(options)),
      output_(STDOUT_FILENO, kOutputLimit),
      printer_({options_.Format, options_.Raw}, options_.Count, output_),
      loop_(options_.Threads.value_or(DefaultThreadCount())),
      signals_(loop_.Context()) {}

THost::~THost() {
  Stop();
  Unload();
  ports_.clear();
  groups_.clear();
  if (window_) zymDestroyWindow(window_);
  if (!settingsFolder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(settingsFolder_, ec);
  }
  gHost = nullptr;
}

void THost::Print(int kind, const std::string& text) {
  if (kind > static_cast<int>(options_.LogLevel)) return;
  std::lock_guard<std::mutex> guard(errorLock_);
  std::fprintf(stderr, "%s: %s\n", KindWord(kind), text.c_str());
  std::fflush(stderr);
}

void THost::Own(int kind, const std::string& text) { Print(kind, "plughost: " + text); }

void THost::PrintLog() {
  for (const auto& group : groups_)
    if (group->Instance)
      for (const TLogLine& line : group->Instance->FetchLog()) Print(line.Kind, line.Text);
}

int THost::Run() {
  const int code = Start();
  if (code != kExitOk) return code;
  zymRunMessageLoop();
  Stop();
  output_.Finish();
  Unload();
  return exitCode_;
}

int THost::Start() {
  std::string error;
  if (!CollectSources(options_, sources_, error)) {
    Own(ZYM_LOG_ERROR, error);
    return kExitUsage;
  }
  char folder[] = "/tmp/plughost-XXXXXX";
  if (!mkdtemp(folder)) {
    Own(ZYM_LOG_ERROR, std::string("cannot make a folder for the settings file: ") + std::strerror(errno));
    return kExitFailure;
  }
  settingsFolder_ = folder;
  if (const int code = MakeGroups(); code != kExitOk) return code;

  const std::string path = options_.Plugin.empty() ? DefaultPluginPath() : options_.Plugin;
  library_ = std::make_unique<TPluginLibrary>(path);
  if (!library_->Loaded()) {
    Own(ZYM_LOG_ERROR, library_->Error());
    return kExitFailure;
  }
  gHost = this;
  window_ = zymCreateWindow(&THost::WindowProc, this);
  // A reader that went away (| head -1) ends the run as a clean stop.
  output_.SetOnClosed([window = window_] { zymPostMessage(window, kMsgStop, 0, 0); });
  for (auto& group : groups_)
    if (const int code = LoadGroup(*group, path); code != kExitOk) return code;
  if (!OpenPorts()) return kExitFailure;
  for (auto& group : groups_) {
    const int32_t state = SetState(*group);
    PrintLog();
    if (state != ZYM_PLUGIN_OK) {
      Own(ZYM_LOG_ERROR, "the plug-in refused SET-STATE (result " + std::to_string(state) + ")");
      return kExitFailure;
    }
  }
  StartPorts();
  return kExitOk;
}

// One group per request file and own address, each with its settings file.
int THost::MakeGroups() {
  std::map<std::pair<std::string, std::optional<uint32_t>>, TGroup*> byKey;
  for (size_t i = 0; i < sources_.size(); ++i) {
    const TSource& source = sources_[i];
    TGroup*& group = byKey[{source.Config, source.OwnAddress}];
    if (!group) {
      std::string xml, error;
      if (!ReadFile(source.Config, xml)) {
        Own(ZYM_LOG_ERROR, "cannot read the request configuration " + source.Config + ": " + std::strerror(errno));
        return kExitUsage;
      }
      if (!CheckRequestXml(xml, source.Config, error)) {
        Own(ZYM_LOG_ERROR, error);
        return kExitUsage;
      }
      groups_.push_back(std::make_unique<TGroup>());
      group = groups_.back().get();
      group->Config = source.Config;
      group->OwnAddress = source.OwnAddress;
      group->SettingsFile = settingsFolder_ + "/plughost-" + std::to_string(groups_.size()) + ".ini";
      std::ofstream(group->SettingsFile) << SettingsIniText({xml, options_.MinInterval, source.OwnAddress});
    }
    group->Sources.push_back(static_cast<uint32_t>(i + 1));
  }
  return kExitOk;
}

int THost::LoadGroup(TGroup& group, const std::string& pluginPath) {
  const auto moduleIndex = static_cast<uint32_t>(&group - groups_.front().get()) + 1;
  group.Instance = std::make_unique<TPluginInstance>(*library_, moduleIndex);
  if (!group.Instance->Created()) {
    Own(ZYM_LOG_ERROR, "the plug-in " + pluginPath + " refused to create an instance");
    return kExitFailure;
  }
  const auto self = reinterpret_cast<intptr_t>(dlopen(nullptr, RTLD_NOW));
  const int32_t loaded = group.Instance->Command(
      ZYM_CMD_LOAD, {{ZYM_PARAM_REGISTRY_PATH, TValue::Text("\\Software\\plughost\\plughost")},
                     {ZYM_PARAM_APPLICATION_NAME, TValue::Text("plughost")},
                     {ZYM_PARAM_INI_FILE, TValue::Text(group.SettingsFile)},
                     {ZYM_PARAM_INI_SECTION_PREFIX, TValue::Text("")},
                     {ZYM_PARAM_HANDLE, TValue::Int(self)},
                     {ZYM_PARAM_MSG_PROC_HANDLE, TValue::Int(static_cast<int64_t>(window_))}});
  group.Loaded = loaded == ZYM_PLUGIN_OK;
  PrintLog();
  if (loaded != ZYM_PLUGIN_OK) {
    Own(ZYM_LOG_ERROR, "the plug-in " + pluginPath + " refused LOAD (result " + std::to_string(loaded) + ")");
    return kExitFailure;
  }
  return kExitOk;
}

bool THost::OpenPorts() {
  for (const TSource& source : sources_) {
    auto slot = std::make_unique<TPortSlot>();
    slot->Source = source;
    const auto id = static_cast<uint32_t>(ports_.size() + 1);
    for (auto& group : groups_)
      if (group->Config == source.Config && group->OwnAddress == source.OwnAddress) slot->Group = group.get();
    std::string error;
    if (source.Port.Kind == TPortKind::Replay) {
      TReplay replay;
      if (!LoadReplay(source.Port.Device, replay, error)) {
        Own(ZYM_LOG_ERROR, error);
        return false;
      }
      slot->Replay = std::make_unique<TReplayPort>(loop_.Context(), std::move(replay), id, options_.Fast, *this);
    } else {
      slot->Stream = std::make_unique<TStreamPort>(loop_.Context(), source.Port, id, *this);
      if (!slot->Stream->Open(error)) {
        Own(ZYM_LOG_ERROR, "port " + std::to_string(id) + ": " + error);
        return false;
      }
      Own(ZYM_LOG_INFO, "port " + std::to_string(id) + " open: " + source.Port.Text);
    }
    ports_.push_back(std::move(slot));
  }
  return true;
}

int32_t THost::SetState(TGroup& group) {
  std::string lines;
  for (uint32_t id : group.Sources) lines += DataSourceLine(id, sources_[id - 1]) + "\r\n";
  return group.Instance->Command(ZYM_CMD_SET_STATE,
                                 {{ZYM_PARAM_DATA_SOURCES_IN_CFG, TValue::Text(lines)}, {ZYM_PARAM_RESULT, TValue::Int(1)}},
                                 kCallTypes);
}

void THost::StartPorts() {
  std::signal(SIGPIPE, SIG_IGN);
  signals_.add(SIGINT);
  signals_.add(SIGTERM);
  signals_.add(SIGHUP);  // a closed terminal: the same clean stop
  signals_.async_wait([this](const asio::error_code& ec, int) {
    if (!ec) zymPostMessage(window_, kMsgStop, 0, 0);
  });
  if (options_.Duration)
    zymSetTimer(window_, kTimerDuration, static_cast<uint32_t>(std::max(1.0, *options_.Duration * 1000.0)));
  // Opening a port restarts the request queues of its instance's sources.
  for (auto& group : groups_) {
    bool streams = false;
    for (uint32_t id : group->Sources) streams = streams || ports_[id - 1]->Stream;
    if (streams) group->Instance->Command(ZYM_CMD_EVENT, {{ZYM_PARAM_EVENT_TYPE, TValue::Text("PORT-OPEN")}}, kCallTypes);
  }
  for (auto& slot : ports_) {
    if (slot->Stream) {
      slot->Stream->StartReading();
    } else {
      ++replaysRunning_;
      slot->Replay->Start();
    }
  }
  loop_.Start();
}

void THost::Stop() { loop_.Stop(); }

void THost::Unload() {
  for (auto& group : groups_) {
    if (!group->Loaded) continue;
    group->Instance->Command(ZYM_CMD_UNLOAD, {});
    group->Loaded = false;
  }
  PrintLog();
  for (auto& group : groups_) group->Instance.reset();
}

bool THost::ReadAllowed(std::function<void()> resume) { return output_.RoomOrWait(std::move(resume)); }

void THost::OnOctets(uint32_t id, const uint8_t* data, size_t size) {
  OnOctetsAt(id, data, size, std::chrono::system_clock::now());
}

void THost::OnOctetsAt(uint32_t id, const uint8_t* data, size_t size, std::chrono::system_clock::time_point received) {
  // Per loop thread: the packets' values keep their storage from delivery
  // to delivery.
  thread_local TPacketBatch batch;
  ports_[id - 1]->Group->Instance->ProcessData(id, data, size, received, batch);
  if (!batch.Packets.empty() && printer_.Print(batch.Packets)) zymPostMessage(window_, kMsgStop, 0, 0);
}

void THost::OnReopened(uint32_t id) { zymPostMessage(window_, kMsgPortOpen, id, 0); }

void THost::OnReplayEnd(uint32_t id, const std::string& error) {
  if (!error.empty()) {
    Own(ZYM_LOG_ERROR, error);
    exitCode_ = kExitFailure;
  }
  zymPostMessage(window_, kMsgReplayDone, id, 0);
}

int32_t THost::Send(uint32_t dataSourceId, const uint8_t* data, int32_t size) {
  if (dataSourceId == 0 || dataSourceId > ports_.size() || size < 0) return -1;
  TStreamPort* port = ports_[dataSourceId - 1]->Stream.get();
  return port ? port->Write(data, static_cast<size_t>(size)) : -1;
}

zymLRESULT THost::WindowProc(zymHWND, uint32_t message, zymWPARAM wParam, zymLPARAM, void* self) {
  return static_cast<THost*>(self)->Handle(message, wParam);
}

zymLRESULT THost::Handle(uint32_t message, zymWPARAM wParam) {
  switch (message) {
    case ZYM_WM_LOG_WAITING:
      PrintLog();
      break;
    case ZYM_WM_RELOAD_SETTINGS:
      for (auto& group : groups_)
        group->Instance->Command(ZYM_CMD_LOAD_SETTINGS_NOW, {{ZYM_PARAM_INI_FILE, TValue::Text(group->SettingsFile)},
                                                             {ZYM_PARAM_NO_SAVE, TValue::Int(1)}});
      break;
    case kMsgPortOpen:
      if (wParam >= 1 && wParam <= ports_.size())
        ports_[wParam - 1]->Group->Instance->Command(ZYM_CMD_EVENT, {{ZYM_PARAM_EVENT_TYPE, TValue::Text("PORT-OPEN")}},
                                                     kCallTypes);
      break;
    case kMsgReplayDone:
      if (--replaysRunning_ == 0) {
        bool onlyReplays = true;
        for (const auto& slot : ports_) onlyReplays = onlyReplays && !slot->Stream;
        if (onlyReplays) zymPostQuitMessage(0);
      }
      break;
    case kMsgStop:
      zymPostQuitMessage(0);
      break;
    case ZYM_WM_TIMER:
      if (wParam == kTimerDuration) zymPostQuitMessage(0);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace plughost

// The host callback the plug-in looks up by name in the host program.
extern "C" __attribute__((visibility("default"))) int32_t Quillbox_SendDataEx(uint32_t, uint32_t dataSourceId,
                                                                               int32_t, int32_t, int32_t,
                                                                               const uint8_t* data, int32_t size) {
  plughost::THost* host = plughost::gHost.load();
  return host ? host->Send(dataSourceId, data, size) : -1;
}

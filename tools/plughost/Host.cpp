#include "Host.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "FileText.h"
#include "platform/Modules.h"
#include "RequestFile.h"
#include "SettingsFile.h"

namespace plughost {

namespace {

std::atomic<THost*> gHost{nullptr};

constexpr uintptr_t kTimerDuration = 1;
// The plug-in's own address when the settings name none.
constexpr uint32_t kDefaultOwnAddress = 1;
// Octets of printed output that may wait for the reader of stdout.
constexpr size_t kOutputLimit = 1 << 20;

const char* KindWord(int kind) {
  return kind == ZYM_LOG_ERROR ? "error" : kind == ZYM_LOG_WARNING ? "warning" : "info";
}

std::string DataSourceLine(uint32_t id, const TSource& source) {
  const TPortSetup& setup = source.Port;
  std::string text = setup.Kind == TPortKind::Tcp ? "tcp " : setup.Kind == TPortKind::Serial ? "serial " : "replay ";
  text += setup.Text;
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

THost::THost(TOptions options)
    : options_(std::move(options)),
      output_(STDOUT_FILENO, kOutputLimit),
      printer_({options_.Format, options_.Raw}, options_.Count, output_),
      loop_(options_.Threads.value_or(DefaultThreadCount())),
      signals_(loop_.Context()),
      statsSignal_(loop_.Context()) {}

THost::~THost() {
  // Before the ports go: the statistics read them from the outlets' threads.
  if (outlets_) outlets_->Stop();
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
  PrintLine(KindWord(kind), text);
}

void THost::PrintLine(const char* word, const std::string& text) {
  std::lock_guard<std::mutex> guard(errorLock_);
  std::fprintf(stderr, "%s: %s\n", word, text.c_str());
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
  if (!stoppedWhileOpening_) zymRunMessageLoop();
  Stop();
  if (outlets_) outlets_->Stop();
  output_.Finish();
  PrintCounters();
  Unload();
  return exitCode_;
}

int THost::Start() {
  std::string error;
  if (!CollectSources(options_, sources_, error)) {
    Own(ZYM_LOG_ERROR, error);
    return kExitUsage;
  }
  if (!MakeSettingsFolder(settingsFolder_, error)) {
    Own(ZYM_LOG_ERROR, "cannot make a folder for the settings file: " + error);
    return kExitFailure;
  }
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
  ListenForStop();
  if (!OpenPorts()) return kExitFailure;
  if (stoppedWhileOpening_) return kExitOk;
  if (!StartOutlets()) return kExitFailure;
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
      if (!ReadFileText(source.Config, xml, error)) {
        Own(ZYM_LOG_ERROR, "cannot read the request configuration " + source.Config + ": " + error);
        return kExitUsage;
      }
      std::vector<std::string> warnings;
      if (!CheckRequestXml(xml, source.Config, error, &warnings)) {
        Own(ZYM_LOG_ERROR, error);
        return kExitUsage;
      }
      for (const std::string& warning : warnings) Own(ZYM_LOG_WARNING, warning);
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
  const auto self = reinterpret_cast<intptr_t>(zym::GetLoadedModule(""));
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

// Signals and the end of --duration stop the run from here on, also while
// ports are still being opened.
// The loop threads to run: --threads, never more than there are ports. By
// default, besides, at most two per plug-in instance: an instance takes the
// frames out of its ports' octets one delivery at a time (its module lock),
// so further threads only wait for each other (100 sources of one instance:
// 105,000 polls/s at 17 us of CPU each on two threads, 71,000 at 32 us on
// eight).
size_t THost::LoopThreads() const {
  const size_t ports = sources_.size();
  return options_.Threads ? std::min(*options_.Threads, ports) : std::min(ports, 2 * groups_.size());
}

void THost::ListenForStop() {
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
#endif
  signals_.add(SIGINT);
  signals_.add(SIGTERM);
#ifdef SIGHUP
  signals_.add(SIGHUP);  // a closed terminal: the same clean stop
#endif
  signals_.async_wait([this](const asio::error_code& ec, int) {
    if (!ec) AskStop();
  });
  ListenForStatsSignal();
  started_ = std::chrono::steady_clock::now();
  loop_.Start(LoopThreads());
}

void THost::AskStop() {
  {
    std::lock_guard<std::mutex> guard(opening_.Lock);
    opening_.StopAsked = true;
  }
  opening_.Done.notify_all();
  zymPostMessage(window_, kMsgStop, 0, 0);
}

// A replay whose responses all went to another master decodes nothing with
// this master's own address: say so, and what decodes them.
void THost::WarnOfUnheardReplay(const TSource& source, const TReplay& replay) {
  const uint32_t own = source.OwnAddress.value_or(kDefaultOwnAddress);
  const std::set<uint16_t> masters = AddressedMasters(replay);
  if (own == 0 || masters.empty() || masters.count(static_cast<uint16_t>(own))) return;
  std::string to;
  for (const uint16_t m : masters) to += (to.empty() ? "" : ", ") + std::to_string(m);
  Own(ZYM_LOG_WARNING, "replay " + source.Port.Text + ": its frames go to master address " + to +
                           ", not to this master's " + std::to_string(own) +
                           ", so none is decoded; --own-address 0 takes the frames to any master (or --own-address " +
                           std::to_string(*masters.begin()) + ")");
}

TLineWatch::TTrace THost::TraceFor(uint32_t id) {
  if (!options_.Trace) return {};
  return [this, id](bool sent, std::span<const uint8_t> frame, bool crcOk) {
    PrintLine("trace", TraceText(std::chrono::system_clock::now(), id, sent, frame, crcOk));
  };
}

bool THost::OpenPorts() {
  opening_.Errors.resize(sources_.size());
  for (const TSource& source : sources_) {
    asio::io_context& context = loop_.PortContext(ports_.size(), LoopThreads());
    auto slot = std::make_unique<TPortSlot>();
    slot->Source = source;
    const auto id = static_cast<uint32_t>(ports_.size() + 1);
    slot->Watch = std::make_unique<TLineWatch>(TraceFor(id));
    for (auto& group : groups_)
      if (group->Config == source.Config && group->OwnAddress == source.OwnAddress) slot->Group = group.get();
    std::string error;
    if (source.Port.Kind == TPortKind::Replay) {
      TReplay replay;
      if (!LoadReplay(source.Port.Device, replay, error)) {
        Own(ZYM_LOG_ERROR, error);
        return false;
      }
      WarnOfUnheardReplay(source, replay);
      slot->Replay = std::make_unique<TReplayPort>(context, std::move(replay), id, options_.Fast, *this);
    } else {
      const auto timeout = std::chrono::milliseconds(static_cast<int64_t>(options_.ConnectTimeout * 1000));
      slot->Stream = std::make_unique<TStreamPort>(context, source.Port, id, *this, timeout, options_.TcpKeepAlive);
    }
    ports_.push_back(std::move(slot));
  }
  for (auto& slot : ports_) {
    if (!slot->Stream) continue;
    const uint32_t id = static_cast<uint32_t>(&slot - ports_.data()) + 1;
    if (slot->Source.Port.Kind == TPortKind::Tcp)
      Own(ZYM_LOG_INFO, "port " + std::to_string(id) + " connecting to " + slot->Source.Port.Text);
    {
      std::lock_guard<std::mutex> guard(opening_.Lock);
      ++opening_.Pending;
    }
    slot->Stream->Open([this, id](const std::string& error) {
      {
        std::lock_guard<std::mutex> guard(opening_.Lock);
        opening_.Errors[id - 1] = error;
        --opening_.Pending;
      }
      opening_.Done.notify_all();
    });
  }
  return AwaitOpenPorts();
}

// Waits until every stream port is open or has failed; a stop (a signal or
// the end of --duration) ends the wait at once and the run with it.
bool THost::AwaitOpenPorts() {
  std::unique_lock<std::mutex> lock(opening_.Lock);
  const auto settled = [this] { return opening_.Pending == 0 || opening_.StopAsked; };
  if (options_.Duration) {
    const auto end = started_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(*options_.Duration));
    opening_.Done.wait_until(lock, end, settled);
  } else {
    opening_.Done.wait(lock, settled);
  }
  if (opening_.Pending != 0 || opening_.StopAsked) {
    stoppedWhileOpening_ = true;
    return true;
  }
  bool opened = true;
  for (size_t i = 0; i < ports_.size(); ++i) {
    if (!ports_[i]->Stream) continue;
    const std::string id = std::to_string(i + 1);
    if (!opening_.Errors[i].empty()) {
      Own(ZYM_LOG_ERROR, "port " + id + ": " + opening_.Errors[i]);
      opened = false;
    } else {
      Own(ZYM_LOG_INFO, "port " + id + " open: " + ports_[i]->Source.Port.Text);
    }
  }
  return opened;
}

int32_t THost::SetState(TGroup& group) {
  std::string lines;
  for (uint32_t id : group.Sources) lines += DataSourceLine(id, sources_[id - 1]) + "\r\n";
  return group.Instance->Command(ZYM_CMD_SET_STATE,
                                 {{ZYM_PARAM_DATA_SOURCES_IN_CFG, TValue::Text(lines)}, {ZYM_PARAM_RESULT, TValue::Int(1)}},
                                 kCallTypes);
}

void THost::StartPorts() {
  // --duration counts from the start of the opening of the ports.
  if (options_.Duration) {
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    zymSetTimer(window_, kTimerDuration, static_cast<uint32_t>(std::max(1.0, (*options_.Duration - spent) * 1000.0)));
  }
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
}

// One line per data source: what went over its line in this run.
void THost::PrintCounters() {
  for (const TSourceStats& stats : SourceStats()) Own(ZYM_LOG_INFO, StatsLine(stats));
}

// The counters are printed on the main thread, which owns the list of ports.
// After the ports are made: the statistics read them from other threads.
bool THost::StartOutlets() {
  TOutletSetup setup{options_.Outlets, {}, [this] { return SourceStats(); },
                     [this](int kind, const std::string& text) { Own(kind, text); }};
  for (const TSource& source : sources_) setup.SourceNames.push_back(source.Name);
  std::string error;
  outlets_ = plughost::StartOutlets(std::move(setup), error);
  if (!error.empty()) Own(ZYM_LOG_ERROR, error);
  return error.empty();
}

void THost::ListenForStatsSignal() {
#ifdef SIGUSR1
  statsSignal_.add(SIGUSR1);
  AwaitStatsSignal();
#endif
}

void THost::AwaitStatsSignal() {
  statsSignal_.async_wait([this](const asio::error_code& ec, int) {
    if (ec) return;
    zymPostMessage(window_, kMsgStats, 0, 0);
    AwaitStatsSignal();
  });
}

std::vector<TSourceStats> THost::SourceStats() const {
  std::vector<TSourceStats> all;
  for (size_t i = 0; i < ports_.size(); ++i)
    all.push_back({static_cast<uint32_t>(i + 1), ports_[i]->Source.Name, ports_[i]->Source.Port.Text,
                   ports_[i]->Watch->Counts()});
  return all;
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
  ports_[id - 1]->Watch->Received({data, size});
  ports_[id - 1]->Group->Instance->ProcessData(id, data, size, received, batch);
  if (batch.Packets.empty()) return;
  if (outlets_) outlets_->OnPackets(batch.Packets);
  if (printer_.Print(batch.Packets)) zymPostMessage(window_, kMsgStop, 0, 0);
}

void THost::OnSent(uint32_t id, const uint8_t* data, size_t size) { ports_[id - 1]->Watch->Sent({data, size}); }

// The plug-in hears of a port's close and reopening on the port's own
// thread, before the port reads again: nothing of the old connection is
// kept, and nothing of the new one is thrown away with it.
void THost::OnReopened(uint32_t id) {
  ports_[id - 1]->Watch->Reopened();
  PortEvent(id, "PORT-OPEN");
}

void THost::OnClosed(uint32_t id) { PortEvent(id, "PORT-CLOSED"); }

void THost::PortEvent(uint32_t id, const char* event) {
  ports_[id - 1]->Group->Instance->Command(
      ZYM_CMD_EVENT, {{ZYM_PARAM_EVENT_TYPE, TValue::Text(event)}, {ZYM_PARAM_DATA_SOURCE_ID, TValue::Int(static_cast<int32_t>(id))}},
      kCallTypes);
}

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
    case kMsgStats:
      PrintCounters();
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
#ifdef _WIN32
#define PLUGHOST_EXPORT __declspec(dllexport)
#else
#define PLUGHOST_EXPORT __attribute__((visibility("default")))
#endif
extern "C" PLUGHOST_EXPORT int32_t ZYMPLUGIN_CALL Quillbox_SendDataEx(uint32_t, uint32_t dataSourceId,
                                                                               int32_t, int32_t, int32_t,
                                                                               const uint8_t* data, int32_t size) {
  plughost::THost* host = plughost::gHost.load();
  return host ? host->Send(dataSourceId, data, size) : -1;
}

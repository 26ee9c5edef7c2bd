#include "Host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SettingsFile.h"

namespace plughost {

namespace {

std::atomic<THost*> gHost{nullptr};
volatile std::sig_atomic_t gSignalled = 0;

void OnSignal(int) { gSignalled = 1; }

constexpr uintptr_t kTimerDuration = 1;
constexpr uintptr_t kTimerSignals = 2;
constexpr uint32_t kSignalCheckMs = 50;
constexpr int kFirstBackoffMs = 100;
constexpr int kLastBackoffMs = 5000;
constexpr uint32_t kModuleIndex = 1;

const char* KindWord(int kind) {
  return kind == ZYM_LOG_ERROR ? "error" : kind == ZYM_LOG_WARNING ? "warning" : "info";
}

std::string DefaultPluginPath() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const auto beside = self.parent_path() / "dnp3.so";
    if (std::filesystem::exists(beside, ec)) return beside.string();
  }
  return PLUGHOST_DEFAULT_PLUGIN;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  text = s.str();
  return !in.bad();
}

std::string DataSourceLine(uint32_t id, const TPortSetup& setup) {
  std::string text = setup.Kind == TPortKind::Tcp ? "tcp " : setup.Kind == TPortKind::Serial ? "serial " : "replay ";
  text += setup.Text;
  for (char& c : text)
    if (c == ';' || c == '\r' || c == '\n') c = ',';
  return std::to_string(id) + ";port" + std::to_string(id) + ";" + text;
}

}  // namespace

THost::THost(TOptions options) : options_(std::move(options)), interactive_(isatty(STDOUT_FILENO) != 0) {}

THost::~THost() {
  Stop();
  // A start that failed after LOAD still unloads before the instance is freed.
  if (instance_ && loaded_) instance_->Command(ZYM_CMD_UNLOAD, {});
  instance_.reset();
  if (window_) zymDestroyWindow(window_);
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
  if (!settingsFolder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(settingsFolder_, ec);
  }
  gHost = nullptr;
}

void THost::Print(int kind, const std::string& text) {
  if (kind > static_cast<int>(options_.LogLevel)) return;
  std::lock_guard<std::mutex> guard(outputLock_);
  std::fprintf(stderr, "%s: %s\n", KindWord(kind), text.c_str());
  std::fflush(stderr);
}

void THost::Own(int kind, const std::string& text) { Print(kind, "plughost: " + text); }

void THost::PrintLog() {
  if (!instance_) return;
  for (const TLogLine& line : instance_->FetchLog()) Print(line.Kind, line.Text);
}

int THost::Run() {
  const int code = Start();
  if (code != kExitOk) return code;
  zymRunMessageLoop();
  Stop();
  FlushOutput();
  instance_->Command(ZYM_CMD_UNLOAD, {});
  loaded_ = false;
  PrintLog();
  instance_.reset();
  return exitCode_;
}

int THost::Start() {
  std::string xml, error;
  if (!ReadFile(options_.Config, xml)) {
    Own(ZYM_LOG_ERROR, "cannot read the request configuration " + options_.Config + ": " + std::strerror(errno));
    return kExitUsage;
  }
  if (!CheckRequestXml(xml, options_.Config, error)) {
    Own(ZYM_LOG_ERROR, error);
    return kExitUsage;
  }

  char folder[] = "/tmp/plughost-XXXXXX";
  if (!mkdtemp(folder)) {
    Own(ZYM_LOG_ERROR, std::string("cannot make a folder for the settings file: ") + std::strerror(errno));
    return kExitFailure;
  }
  settingsFolder_ = folder;
  settingsFile_ = settingsFolder_ + "/plughost.ini";
  std::ofstream(settingsFile_) << SettingsIniText({xml, options_.MinInterval, options_.OwnAddress});

  const std::string path = options_.Plugin.empty() ? DefaultPluginPath() : options_.Plugin;
  library_ = std::make_unique<TPluginLibrary>(path);
  if (!library_->Loaded()) {
    Own(ZYM_LOG_ERROR, library_->Error());
    return kExitFailure;
  }
  instance_ = std::make_unique<TPluginInstance>(*library_, kModuleIndex);
  if (!instance_->Created()) {
    Own(ZYM_LOG_ERROR, "the plug-in " + path + " refused to create an instance");
    return kExitFailure;
  }
  if (pipe2(wake_, O_CLOEXEC) != 0) {
    Own(ZYM_LOG_ERROR, std::string("cannot make a pipe: ") + std::strerror(errno));
    return kExitFailure;
  }
  gHost = this;
  window_ = zymCreateWindow(&THost::WindowProc, this);
  const auto self = reinterpret_cast<intptr_t>(dlopen(nullptr, RTLD_NOW));
  const int32_t loaded = instance_->Command(
      ZYM_CMD_LOAD, {{ZYM_PARAM_REGISTRY_PATH, TValue::Text("\\Software\\plughost\\plughost")},
                     {ZYM_PARAM_APPLICATION_NAME, TValue::Text("plughost")},
                     {ZYM_PARAM_INI_FILE, TValue::Text(settingsFile_)},
                     {ZYM_PARAM_INI_SECTION_PREFIX, TValue::Text("")},
                     {ZYM_PARAM_HANDLE, TValue::Int(self)},
                     {ZYM_PARAM_MSG_PROC_HANDLE, TValue::Int(static_cast<int64_t>(window_))}});
  loaded_ = loaded == ZYM_PLUGIN_OK;
  PrintLog();
  if (loaded != ZYM_PLUGIN_OK) {
    Own(ZYM_LOG_ERROR, "the plug-in " + path + " refused LOAD (result " + std::to_string(loaded) + ")");
    return kExitFailure;
  }
  if (!OpenPorts()) return kExitFailure;
  const int32_t state = SetState();
  PrintLog();
  if (state != ZYM_PLUGIN_OK) {
    Own(ZYM_LOG_ERROR, "the plug-in refused SET-STATE (result " + std::to_string(state) + ")");
    return kExitFailure;
  }

  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  zymSetTimer(window_, kTimerSignals, kSignalCheckMs);
  if (options_.Duration)
    zymSetTimer(window_, kTimerDuration, static_cast<uint32_t>(std::max(1.0, *options_.Duration * 1000.0)));
  for (size_t i = 0; i < ports_.size(); ++i) {
    if (ports_[i]->Stream) {
      instance_->Command(ZYM_CMD_EVENT, {{ZYM_PARAM_EVENT_TYPE, TValue::Text("PORT-OPEN")}}, kCallTypes);
      readers_.emplace_back(&THost::StreamReader, this, i);
    } else {
      ++replaysRunning_;
      readers_.emplace_back(&THost::ReplayReader, this, i);
    }
  }
  return kExitOk;
}

bool THost::OpenPorts() {
  for (const TPortSetup& setup : options_.Ports) {
    auto slot = std::make_unique<TPortSlot>();
    slot->Setup = setup;
    std::string error;
    if (setup.Kind == TPortKind::Replay) {
      if (!LoadReplay(setup.Device, slot->Replay, error)) {
        Own(ZYM_LOG_ERROR, error);
        return false;
      }
    } else {
      slot->Stream = std::make_unique<TStreamPort>(setup);
      if (!slot->Stream->Open(error)) {
        Own(ZYM_LOG_ERROR, "port " + std::to_string(ports_.size() + 1) + ": " + error);
        return false;
      }
      Own(ZYM_LOG_INFO, "port " + std::to_string(ports_.size() + 1) + " open: " + setup.Text);
    }
    ports_.push_back(std::move(slot));
  }
  return true;
}

int32_t THost::SetState() {
  std::string lines;
  for (size_t i = 0; i < ports_.size(); ++i)
    lines += DataSourceLine(static_cast<uint32_t>(i + 1), ports_[i]->Setup) + "\r\n";
  return instance_->Command(ZYM_CMD_SET_STATE,
                            {{ZYM_PARAM_DATA_SOURCES_IN_CFG, TValue::Text(lines)}, {ZYM_PARAM_RESULT, TValue::Int(1)}},
                            kCallTypes);
}

void THost::Stop() {
  if (!stopping_.exchange(true) && wake_[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);
  }
  for (std::thread& t : readers_)
    if (t.joinable()) t.join();
  readers_.clear();
  for (auto& slot : ports_)
    if (slot->Stream) slot->Stream->Close();
}

bool THost::WaitForStop(int milliseconds) {
  pollfd fd{wake_[0], POLLIN, 0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (stopping_) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (poll(&fd, 1, static_cast<int>(left.count())) > 0) return true;
  }
}

void THost::StreamReader(size_t index) {
  TStreamPort& port = *ports_[index]->Stream;
  const auto id = static_cast<uint32_t>(index + 1);
  const std::string name = "port " + std::to_string(id) + " (" + port.Setup().Text + ")";
  std::vector<uint8_t> buffer(4096);
  int backoff = kFirstBackoffMs;
  while (!stopping_) {
    if (!port.IsOpen()) {
      if (WaitForStop(backoff)) break;
      std::string error;
      if (!port.Open(error)) {
        backoff = std::min(backoff * 2, kLastBackoffMs);
        Own(ZYM_LOG_WARNING, name + ": " + error + "; next attempt in " + std::to_string(backoff) + " ms");
        continue;
      }
      backoff = kFirstBackoffMs;
      Own(ZYM_LOG_INFO, name + " open again");
      zymPostMessage(window_, kMsgPortOpen, id, 0);
      continue;
    }
    std::string error;
    const long n = port.Read(buffer.data(), buffer.size(), wake_[0], error);
    if (n < 0) break;
    if (n == 0) {
      Own(ZYM_LOG_WARNING, name + " closed: " + error + "; reconnecting");
      port.Close();
      continue;
    }
    Deliver(id, buffer.data(), static_cast<size_t>(n));
  }
}

void THost::ReplayReader(size_t index) {
  const TReplay& replay = ports_[index]->Replay;
  const auto id = static_cast<uint32_t>(index + 1);
  const auto start = std::chrono::steady_clock::now();
  for (const TDelivery& d : replay.Deliveries) {
    if (!options_.Fast) {
      const auto due = start + std::chrono::microseconds(d.AtMicros);
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
      if (wait.count() > 0 && WaitForStop(static_cast<int>(wait.count()))) return;
    }
    if (stopping_) return;
    Deliver(id, d.Octets.data(), d.Octets.size());
  }
  if (!replay.Error.empty()) {
    Own(ZYM_LOG_ERROR, replay.Error);
    exitCode_ = kExitFailure;
  }
  zymPostMessage(window_, kMsgReplayDone, id, 0);
}

void THost::Deliver(uint32_t dataSourceId, const uint8_t* data, size_t size) {
  // Per reading thread: the packets' values and their printed text keep
  // their storage from delivery to delivery.
  thread_local TPacketBatch batch;
  thread_local std::string text;
  instance_->ProcessData(dataSourceId, data, size, batch);
  if (batch.Packets.empty()) return;
  std::lock_guard<std::mutex> guard(outputLock_);
  for (const TPacket& packet : batch.Packets) {
    if (options_.Count && printed_ >= *options_.Count) break;
    text.clear();
    if (printed_ == 0 && options_.Format == TFormat::Csv) text = CsvHeader();
    AppendPacket(text, {options_.Format, options_.Raw}, packet, ++printed_);
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  // A person sees each packet at once; a program reading a pipe gets them
  // in blocks at most a timer tick late (FlushOutput), which spares a
  // write and a wake-up of the reader per packet.
  const auto now = std::chrono::steady_clock::now();
  if (interactive_ || now - lastFlush_ >= std::chrono::milliseconds(kSignalCheckMs)) {
    std::fflush(stdout);
    lastFlush_ = now;
  }
  if (options_.Count && printed_ >= *options_.Count && !stopPosted_) {
    stopPosted_ = true;
    zymPostMessage(window_, kMsgStop, 0, 0);
  }
}

int32_t THost::Send(uint32_t dataSourceId, const uint8_t* data, int32_t size) {
  if (dataSourceId == 0 || dataSourceId > ports_.size() || size < 0) return -1;
  TStreamPort* port = ports_[dataSourceId - 1]->Stream.get();
  return port ? port->Write(data, static_cast<size_t>(size)) : -1;
}

void THost::RequestStop() { zymPostQuitMessage(0); }

void THost::FlushOutput() {
  std::lock_guard<std::mutex> guard(outputLock_);
  std::fflush(stdout);
  lastFlush_ = std::chrono::steady_clock::now();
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
      instance_->Command(ZYM_CMD_LOAD_SETTINGS_NOW,
                         {{ZYM_PARAM_INI_FILE, TValue::Text(settingsFile_)}, {ZYM_PARAM_NO_SAVE, TValue::Int(1)}});
      break;
    case kMsgPortOpen:
      instance_->Command(ZYM_CMD_EVENT, {{ZYM_PARAM_EVENT_TYPE, TValue::Text("PORT-OPEN")}}, kCallTypes);
      break;
    case kMsgReplayDone:
      if (--replaysRunning_ == 0) {
        bool onlyReplays = true;
        for (const auto& slot : ports_) onlyReplays = onlyReplays && !slot->Stream;
        if (onlyReplays) RequestStop();
      }
      break;
    case kMsgStop:
      RequestStop();
      break;
    case ZYM_WM_TIMER:
      if (wParam == kTimerSignals) FlushOutput();
      if (wParam == kTimerDuration || (wParam == kTimerSignals && gSignalled)) RequestStop();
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

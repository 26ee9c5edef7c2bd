#include "Host.h"

#include <signal.h>
#include <unistd.h>

namespace plughost {

namespace {

std::atomic<THost*> gHost{nullptr};

constexpr uintptr_t kTimerDuration = 1;
// Octets of printed output that may wait for the reader of stdout.
constexpr size_t kOutputLimit = 1 << 20;

}  // namespace

THost::THost(TOptions options)
    : options_(std::move(options)),
      log_(options_.LogLevel),
      groups_(log_),
      output_(STDOUT_FILENO, kOutputLimit),
      printer_({options_.Format, options_.Raw}, options_.Count, output_),
      loop_(options_.Threads.value_or(DefaultThreadCount())),
      signals_(loop_.Context()),
      statsSignal_(loop_.Context()),
      ports_(options_, log_) {}

THost::~THost() {
  // Before the ports go: the statistics read them from the outlets' threads.
  if (outlets_) outlets_->Stop();
  Stop();
  groups_.Unload();
  ports_.Clear();
  if (window_) zymDestroyWindow(window_);
  gHost = nullptr;
}

int THost::Run() {
  const int code = Start();
  if (code != kExitOk) return code;
  if (!stoppedWhileOpening_) zymRunMessageLoop();
  Stop();
  if (outlets_) outlets_->Stop();
  output_.Finish();
  PrintCounters();
  groups_.Unload();
  return exitCode_;
}

int THost::Start() {
  std::string error;
  if (!CollectSources(options_, sources_, error)) {
    log_.Own(ZYM_LOG_ERROR, error);
    return kExitUsage;
  }
  if (const int code = groups_.Make(sources_, options_.MinInterval); code != kExitOk) return code;
  if (!groups_.OpenLibrary(options_.Plugin.empty() ? DefaultPluginPath() : options_.Plugin)) return kExitFailure;
  gHost = this;
  window_ = zymCreateWindow(&THost::WindowProc, this);
  // A reader that went away (| head -1) ends the run as a clean stop.
  output_.SetOnClosed([window = window_] { zymPostMessage(window, kMsgStop, 0, 0); });
  if (const int code = groups_.Load(window_); code != kExitOk) return code;
  ListenForStop();
  if (!ports_.Make(sources_, loop_, LoopThreads(), *this)) return kExitFailure;
  const TPorts::TOpened opened = ports_.Open(OpeningEnd());
  if (opened == TPorts::TOpened::Failed) return kExitFailure;
  stoppedWhileOpening_ = opened == TPorts::TOpened::Stopped;
  if (stoppedWhileOpening_) return kExitOk;
  if (!StartOutlets()) return kExitFailure;
  if (!groups_.SetStates(sources_)) return kExitFailure;
  StartPorts();
  return kExitOk;
}

// The loop threads to run: --threads, never more than there are ports. By
// default, besides, at most two per plug-in instance: an instance takes the
// frames out of its ports' octets one delivery at a time (its module lock),
// so further threads only wait for each other (100 sources of one instance:
// 105,000 polls/s at 17 us of CPU each on two threads, 71,000 at 32 us on
// eight).
size_t THost::LoopThreads() const {
  const size_t ports = sources_.size();
  return options_.Threads ? std::min(*options_.Threads, ports) : std::min(ports, 2 * groups_.Count());
}

// Signals and the end of --duration stop the run from here on, also while
// ports are still being opened.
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
  ports_.StopOpening();
  zymPostMessage(window_, kMsgStop, 0, 0);
}

// --duration ends the wait for the ports to open too.
std::optional<std::chrono::steady_clock::time_point> THost::OpeningEnd() const {
  if (!options_.Duration) return std::nullopt;
  return started_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(*options_.Duration));
}

void THost::StartPorts() {
  // --duration counts from the start of the opening of the ports.
  if (options_.Duration) {
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    zymSetTimer(window_, kTimerDuration, static_cast<uint32_t>(std::max(1.0, (*options_.Duration - spent) * 1000.0)));
  }
  groups_.TellPortsOpen([this](uint32_t id) { return ports_.IsStream(id); });
  ports_.Start();
}

// One line per data source: what went over its line in this run.
void THost::PrintCounters() {
  for (const TSourceStats& stats : ports_.Stats()) log_.Own(ZYM_LOG_INFO, StatsLine(stats));
}

// The counters are printed on the main thread, which owns the list of ports.
// After the ports are made: the statistics read them from other threads.
bool THost::StartOutlets() {
  TOutletSetup setup{options_.Outlets, {}, [this] { return ports_.Stats(); },
                     [this](int kind, const std::string& text) { log_.Own(kind, text); }};
  for (const TSource& source : sources_) setup.SourceNames.push_back(source.Name);
  std::string error;
  outlets_ = plughost::StartOutlets(std::move(setup), error);
  if (!error.empty()) log_.Own(ZYM_LOG_ERROR, error);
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

void THost::Stop() { loop_.Stop(); }

bool THost::ReadAllowed(std::function<void()> resume) { return output_.RoomOrWait(std::move(resume)); }

void THost::OnOctets(uint32_t id, const uint8_t* data, size_t size) {
  OnOctetsAt(id, data, size, std::chrono::system_clock::now());
}

void THost::OnOctetsAt(uint32_t id, const uint8_t* data, size_t size, std::chrono::system_clock::time_point received) {
  // Per loop thread: the packets' values keep their storage from delivery
  // to delivery.
  thread_local TPacketBatch batch;
  ports_.Watch(id).Received({data, size});
  groups_.ProcessData(id, data, size, received, batch);
  if (batch.Packets.empty()) return;
  if (outlets_) outlets_->OnPackets(batch.Packets);
  if (printer_.Print(batch.Packets)) zymPostMessage(window_, kMsgStop, 0, 0);
}

void THost::OnSent(uint32_t id, const uint8_t* data, size_t size) { ports_.Watch(id).Sent({data, size}); }

// The plug-in hears of a port's close and reopening on the port's own
// thread, before the port reads again: nothing of the old connection is
// kept, and nothing of the new one is thrown away with it.
void THost::OnReopened(uint32_t id) {
  ports_.Watch(id).Reopened();
  groups_.PortEvent(id, "PORT-OPEN");
}

void THost::OnClosed(uint32_t id) { groups_.PortEvent(id, "PORT-CLOSED"); }

void THost::OnReplayEnd(uint32_t id, const std::string& error) {
  if (!error.empty()) {
    log_.Own(ZYM_LOG_ERROR, error);
    exitCode_ = kExitFailure;
  }
  zymPostMessage(window_, kMsgReplayDone, id, 0);
}

int32_t THost::Send(uint32_t dataSourceId, const uint8_t* data, int32_t size) {
  return ports_.Send(dataSourceId, data, size);
}

zymLRESULT THost::WindowProc(zymHWND, uint32_t message, zymWPARAM wParam, zymLPARAM, void* self) {
  return static_cast<THost*>(self)->Handle(message, wParam);
}

zymLRESULT THost::Handle(uint32_t message, zymWPARAM wParam) {
  switch (message) {
    case ZYM_WM_LOG_WAITING:
      groups_.PrintLog();
      break;
    case ZYM_WM_RELOAD_SETTINGS:
      groups_.ReloadSettings();
      break;
    case kMsgReplayDone:
      if (ports_.ReplayEnded()) zymPostQuitMessage(0);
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

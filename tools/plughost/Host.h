#pragma once
// plughost's run: the plug-in instances, their notification window and
// message loop on the main thread, the ports on the event loop, the send
// callback, and the printing of packets and log lines.
//
// Sources that share a request file and own address share one plug-in
// instance; each instance gets its sources in one SET-STATE. Commands,
// window messages and the plug-in's timers stay on the main thread;
// deliveries (ProcessData) come from the loop threads.
#include <asio/signal_set.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "EventLoop.h"
#include "LineWatch.h"
#include "Options.h"
#include "Outlets.h"
#include "OutputQueue.h"
#include "PacketPrinter.h"
#include "PluginInstance.h"
#include "PortEvents.h"
#include "ReplayPort.h"
#include "SourcesFile.h"
#include "Stats.h"
#include "StreamPort.h"
#include "zymplatform.h"

namespace plughost {

enum TExitCode { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

class THost final : public TPortEvents {
 public:
  explicit THost(TOptions options);
  ~THost() override;
  THost(const THost&) = delete;
  THost& operator=(const THost&) = delete;

  int Run();

  // The send callback's work: puts a frame on the port of a data source.
  int32_t Send(uint32_t dataSourceId, const uint8_t* data, int32_t size);

  // TPortEvents: from the loop threads.
  bool ReadAllowed(std::function<void()> resume) override;
  void OnOctets(uint32_t id, const uint8_t* data, size_t size) override;
  void OnSent(uint32_t id, const uint8_t* data, size_t size) override;
  void OnOctetsAt(uint32_t id, const uint8_t* data, size_t size, std::chrono::system_clock::time_point received) override;
  void OnReopened(uint32_t id) override;
  void OnClosed(uint32_t id) override;
  void OnReplayEnd(uint32_t id, const std::string& error) override;
  void OnPortLog(int kind, const std::string& text) override { Print(kind, text); }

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
  struct TPortSlot {
    TSource Source;
    TGroup* Group = nullptr;
    std::unique_ptr<TStreamPort> Stream;  // Tcp and Serial
    std::unique_ptr<TReplayPort> Replay;  // Replay
    std::unique_ptr<TLineWatch> Watch;    // what went over its line
  };
  // The ports being opened at start-up; the main thread waits on it.
  struct TOpening {
    std::mutex Lock;
    std::condition_variable Done;
    size_t Pending = 0;
    bool StopAsked = false;            // a signal came
    std::vector<std::string> Errors;  // per port, empty when it opened
  };

  int Start();
  int MakeGroups();
  int LoadGroup(TGroup& group, const std::string& pluginPath);
  void WarnOfUnheardReplay(const TSource& source, const TReplay& replay);
  void ListenForStop();
  size_t LoopThreads() const;
  void AskStop();
  bool OpenPorts();
  bool AwaitOpenPorts();
  int32_t SetState(TGroup& group);
  // Tells the plug-in that the port of data source id opened or closed.
  void PortEvent(uint32_t id, const char* event);
  void StartPorts();
  void PrintCounters();
  bool StartOutlets();
  void ListenForStatsSignal();
  void AwaitStatsSignal();
  std::vector<TSourceStats> SourceStats() const;
  TLineWatch::TTrace TraceFor(uint32_t id);
  void Stop();
  void Unload();
  void PrintLog();
  void Own(int kind, const std::string& text);
  void Print(int kind, const std::string& text);
  void PrintLine(const char* word, const std::string& text);  // "word: text" on stderr
  static zymLRESULT WindowProc(zymHWND, uint32_t message, zymWPARAM wParam, zymLPARAM, void* self);
  zymLRESULT Handle(uint32_t message, zymWPARAM wParam);

  TOptions options_;
  std::vector<TSource> sources_;
  std::unique_ptr<TPluginLibrary> library_;
  std::vector<std::unique_ptr<TGroup>> groups_;
  std::string settingsFolder_;
  zymHWND window_ = 0;
  std::atomic<int> exitCode_{kExitOk};
  size_t replaysRunning_ = 0;  // main thread only
  std::chrono::steady_clock::time_point started_;  // when the ports began to open
  bool stoppedWhileOpening_ = false;                // main thread only
  TOpening opening_;

  std::mutex errorLock_;  // stderr lines
  TOutputQueue output_;
  TPacketPrinter printer_;
  std::unique_ptr<TOutlets> outlets_;  // MQTT and HTTP; null without --mqtt and --http

  // The loop last among the members but the ports: its threads end before
  // anything they use goes.
  TEventLoop loop_;
  asio::signal_set signals_;
  asio::signal_set statsSignal_;  // SIGUSR1: the counters now
  std::vector<std::unique_ptr<TPortSlot>> ports_;
};

// Messages of the host window besides the plug-in's two.
inline constexpr uint32_t kMsgReplayDone = ZYM_WM_USER + 2;
inline constexpr uint32_t kMsgStop = ZYM_WM_USER + 3;
inline constexpr uint32_t kMsgStats = ZYM_WM_USER + 4;  // print the counters

}  // namespace plughost

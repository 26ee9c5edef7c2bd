#pragma once
// plughost's run: wires the plug-in groups to the ports on the event loop,
// keeps the notification window and message loop on the main thread, the
// signals, the send callback, and hands each delivery's packets to the
// printer and the outlets.
//
// Commands, window messages and the plug-in's timers stay on the main
// thread; deliveries (ProcessData) and the port events come from the loop
// threads.
#include <asio/signal_set.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EventLoop.h"
#include "ExitCode.h"
#include "HostLog.h"
#include "outlets/Outlets.h"
#include "output/OutputQueue.h"
#include "output/PacketPrinter.h"
#include "plugin/PluginGroups.h"
#include "ports/PortEvents.h"
#include "ports/Ports.h"
#include "setup/Options.h"
#include "setup/SourcesFile.h"
#include "zymplatform.h"

namespace plughost {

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
  void OnPortLog(int kind, const std::string& text) override { log_.Print(kind, text); }

 private:
  int Start();
  void ListenForStop();
  size_t LoopThreads() const;
  void AskStop();
  std::optional<std::chrono::steady_clock::time_point> OpeningEnd() const;
  void StartPorts();
  void PrintCounters();
  bool StartOutlets();
  void ListenForStatsSignal();
  void AwaitStatsSignal();
  void Stop();
  static zymLRESULT WindowProc(zymHWND, uint32_t message, zymWPARAM wParam, zymLPARAM, void* self);
  zymLRESULT Handle(uint32_t message, zymWPARAM wParam);

  TOptions options_;
  THostLog log_;
  std::vector<TSource> sources_;
  TPluginGroups groups_;
  zymHWND window_ = 0;
  std::atomic<int> exitCode_{kExitOk};
  std::chrono::steady_clock::time_point started_;  // when the ports began to open
  bool stoppedWhileOpening_ = false;                // main thread only

  TOutputQueue output_;
  TPacketPrinter printer_;
  std::unique_ptr<TOutlets> outlets_;  // MQTT and HTTP; null without --mqtt and --http

  // The loop last among the members but the ports: its threads end before
  // anything they use goes.
  TEventLoop loop_;
  asio::signal_set signals_;
  asio::signal_set statsSignal_;  // SIGUSR1: the counters now
  TPorts ports_;
};

// Messages of the host window besides the plug-in's two.
inline constexpr uint32_t kMsgReplayDone = ZYM_WM_USER + 2;
inline constexpr uint32_t kMsgStop = ZYM_WM_USER + 3;
inline constexpr uint32_t kMsgStats = ZYM_WM_USER + 4;  // print the counters

}  // namespace plughost

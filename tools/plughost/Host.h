#pragma once
// plughost's run: the plug-in instance, its notification window and message
// loop on the main thread, one reader thread per port, the send callback,
// and the printing of packets and log lines.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Options.h"
#include "PluginInstance.h"
#include "Replay.h"
#include "StreamPort.h"
#include "zymplatform.h"

namespace plughost {

enum TExitCode { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

class THost {
 public:
  explicit THost(TOptions options);
  ~THost();
  THost(const THost&) = delete;
  THost& operator=(const THost&) = delete;

  int Run();

  // The send callback's work: puts a frame on the port of a data source.
  int32_t Send(uint32_t dataSourceId, const uint8_t* data, int32_t size);

 private:
  struct TPortSlot {
    TPortSetup Setup;
    std::unique_ptr<TStreamPort> Stream;  // Tcp and Serial
    TReplay Replay;                       // Replay
  };

  int Start();
  bool OpenPorts();
  int32_t SetState();
  void Stop();
  void StreamReader(size_t index);
  void ReplayReader(size_t index);
  bool WaitForStop(int milliseconds);  // true when stopping
  void Deliver(uint32_t dataSourceId, const uint8_t* data, size_t size);
  void PrintLog();
  void Own(int kind, const std::string& text);
  void Print(int kind, const std::string& text);
  void RequestStop();
  void FlushOutput();
  static zymLRESULT WindowProc(zymHWND, uint32_t message, zymWPARAM wParam, zymLPARAM, void* self);
  zymLRESULT Handle(uint32_t message, zymWPARAM wParam);

  TOptions options_;
  std::unique_ptr<TPluginLibrary> library_;
  std::unique_ptr<TPluginInstance> instance_;
  std::vector<std::unique_ptr<TPortSlot>> ports_;
  std::vector<std::thread> readers_;
  std::string settingsFolder_, settingsFile_;
  zymHWND window_ = 0;
  int wake_[2] = {-1, -1};  // written once to stop every reader
  std::atomic<bool> stopping_{false};
  std::atomic<int> exitCode_{kExitOk};
  size_t replaysRunning_ = 0;  // main thread only
  bool loaded_ = false;        // LOAD succeeded and UNLOAD is still to come

  std::mutex outputLock_;  // stdout and stderr lines, and the packet count
  uint64_t printed_ = 0;
  const bool interactive_;  // stdout is a terminal
  std::chrono::steady_clock::time_point lastFlush_;
  bool stopPosted_ = false;
};

// Messages of the host window besides the plug-in's two.
inline constexpr uint32_t kMsgPortOpen = ZYM_WM_USER + 1;  // wParam: data source
inline constexpr uint32_t kMsgReplayDone = ZYM_WM_USER + 2;
inline constexpr uint32_t kMsgStop = ZYM_WM_USER + 3;

}  // namespace plughost

#pragma once
// The ports of a run, one slot per data source (data source id = index + 1):
// its stream or replay port on the event loop and the watch of its line.
// The slots are made, opened and started on the main thread; from then on
// the loop threads reach a slot by id, and the statistics read them from
// any thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EventLoop.h"
#include "HostLog.h"
#include "ports/LineWatch.h"
#include "ports/PortEvents.h"
#include "ports/PortOpening.h"
#include "ports/ReplayPort.h"
#include "ports/Stats.h"
#include "ports/StreamPort.h"
#include "setup/Options.h"
#include "setup/SourcesFile.h"

namespace plughost {

class TPorts {
 public:
  enum class TOpened { All, Failed, Stopped };

  TPorts(const TOptions& options, THostLog& log) : options_(options), log_(log) {}

  // A port for each source on the loop's `threads` threads, telling events
  // what it sees; false when a replay cannot be read.
  bool Make(const std::vector<TSource>& sources, TEventLoop& loop, size_t threads, TPortEvents& events);
  // Opens the stream ports and waits for them until end when there is one;
  // a stop (StopOpening) ends the wait at once.
  TOpened Open(std::optional<std::chrono::steady_clock::time_point> end);
  void StopOpening() { opening_.Stop(); }
  // The stream ports read from now on, the replays deliver.
  void Start();
  // A replay has ended: true when it was the last and no stream port runs.
  bool ReplayEnded();
  void Clear() { slots_.clear(); }

  bool IsStream(uint32_t id) const { return slots_[id - 1]->Stream != nullptr; }
  TLineWatch& Watch(uint32_t id) { return *slots_[id - 1]->Watch; }
  std::vector<TSourceStats> Stats() const;
  // Puts a frame on the port of data source id: the octets written, or -1.
  int32_t Send(uint32_t id, const uint8_t* data, int32_t size);

 private:
  struct TSlot {
    TSource Source;
    std::unique_ptr<TStreamPort> Stream;  // Tcp and Serial
    std::unique_ptr<TReplayPort> Replay;  // Replay
    std::unique_ptr<TLineWatch> Watch;    // what went over its line
  };

  void WarnOfUnheardReplay(const TSource& source, const TReplay& replay);
  TLineWatch::TTrace TraceFor(uint32_t id);
  bool ReportOpened(const std::vector<std::string>& errors);

  const TOptions& options_;
  THostLog& log_;
  TPortOpening opening_;
  size_t replaysRunning_ = 0;  // main thread only
  std::vector<std::unique_ptr<TSlot>> slots_;
};

}  // namespace plughost

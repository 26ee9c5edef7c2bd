#pragma once
// A replayed capture as a port on the event loop: each delivery at its
// recorded time after the start (or one after another with fast), then the
// end is reported. Its work runs on the one thread of its loop context.
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>

#include "ports/PortEvents.h"
#include "replay/Replay.h"

namespace plughost {

class TReplayPort {
 public:
  TReplayPort(asio::io_context& context, TReplay replay, uint32_t id, bool fast, TPortEvents& events);
  TReplayPort(const TReplayPort&) = delete;
  TReplayPort& operator=(const TReplayPort&) = delete;

  void Start();

 private:
  void Next();
  void Deliver();

  TReplay replay_;
  uint32_t id_;
  bool fast_;
  TPortEvents& events_;
  using TExecutor = asio::io_context::executor_type;
  TExecutor executor_;
  asio::basic_waitable_timer<std::chrono::steady_clock, asio::wait_traits<std::chrono::steady_clock>, TExecutor> timer_;
  std::chrono::steady_clock::time_point start_;
  size_t next_ = 0;  // the port's thread only
};

}  // namespace plughost

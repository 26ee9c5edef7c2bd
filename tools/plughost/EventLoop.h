#pragma once
// The event loop of plughost's ports, timers and signals: a fixed number of
// threads however many ports there are, each with an asio context of its
// own. A port lives on one context, so its octets wake only its own thread
// and no two threads hand its work to and fro.
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace plughost {

class TEventLoop {
 public:
  explicit TEventLoop(size_t threads);
  ~TEventLoop();  // stops and joins
  TEventLoop(const TEventLoop&) = delete;
  TEventLoop& operator=(const TEventLoop&) = delete;

  // The context of signals and of anything that belongs to no port.
  asio::io_context& Context() { return *contexts_.front(); }
  // The context of port `index` (from 0): the ports are dealt out over the
  // threads that Start(threads) runs.
  asio::io_context& PortContext(size_t index, size_t threads) { return *contexts_[index % Running(threads)]; }

  // Starts `threads` threads (at least one, at most the contexts made), one
  // per context; handlers run on them from then on.
  void Start(size_t threads);
  // Ends the loop: handlers running now complete, no further one starts;
  // returns once every thread has ended. Safe to call more than once, but
  // not from a loop thread.
  void Stop();

 private:
  size_t Running(size_t threads) const;

  using TWork = asio::executor_work_guard<asio::io_context::executor_type>;
  std::vector<std::unique_ptr<asio::io_context>> contexts_;
  std::vector<TWork> work_;
  std::vector<std::thread> threads_;
};

// The number of loop threads when none is given: the number of cores.
size_t DefaultThreadCount();

}  // namespace plughost

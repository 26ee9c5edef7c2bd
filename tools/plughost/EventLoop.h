#pragma once
// The event loop of plughost's ports, timers and signals: one asio context
// run by a fixed number of threads, however many ports there are.
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <cstddef>
#include <thread>
#include <vector>

namespace plughost {

class TEventLoop {
 public:
  explicit TEventLoop(size_t threads);
  ~TEventLoop();  // stops and joins
  TEventLoop(const TEventLoop&) = delete;
  TEventLoop& operator=(const TEventLoop&) = delete;

  asio::io_context& Context() { return context_; }

  // Starts the threads, no more than `useful` (more threads than ports only
  // hand each port's work from thread to thread); handlers run on them from
  // then on.
  void Start(size_t useful);
  // Ends the loop: handlers running now complete, no further one starts;
  // returns once every thread has ended. Safe to call more than once, but
  // not from a loop thread.
  void Stop();

 private:
  size_t threadCount_;
  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
};

// The number of loop threads when none is given: the number of cores.
size_t DefaultThreadCount();

}  // namespace plughost

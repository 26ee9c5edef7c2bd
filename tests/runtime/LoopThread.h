#pragma once
// A thread that runs a setup step and then its message loop until stopped.
#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "zymplatform.h"

namespace zym::test {

class LoopThread {
 public:
  explicit LoopThread(std::function<void()> setup = {}) {
    std::future<void> ready = ready_.get_future();
    thread_ = std::thread([this, setup = std::move(setup)] {
      id_ = zymGetCurrentThreadId();
      zymPeekMessage(nullptr, 0);  // gives the thread its queue
      if (setup) setup();
      ready_.set_value();
      zymRunMessageLoop();
    });
    ready.wait();
  }
  ~LoopThread() { Stop(); }
  LoopThread(const LoopThread&) = delete;
  LoopThread& operator=(const LoopThread&) = delete;

  uint32_t Id() const { return id_; }
  void Stop() {
    if (!thread_.joinable()) return;
    zymPostThreadMessage(id_, ZYM_WM_QUIT, 0, 0);
    thread_.join();
  }

 private:
  std::promise<void> ready_;
  std::atomic<uint32_t> id_{0};
  std::thread thread_;
};

}  // namespace zym::test

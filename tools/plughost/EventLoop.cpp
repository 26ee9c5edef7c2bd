#include "EventLoop.h"

#include <algorithm>

namespace plughost {

TEventLoop::TEventLoop(size_t threads)
    : threadCount_(threads ? threads : 1),
      context_(static_cast<int>(threadCount_)),
      work_(asio::make_work_guard(context_)) {}

TEventLoop::~TEventLoop() { Stop(); }

void TEventLoop::Start(size_t useful) {
  const size_t count = std::max<size_t>(1, std::min(threadCount_, useful));
  for (size_t i = 0; i < count; ++i) threads_.emplace_back([this] { context_.run(); });
}

void TEventLoop::Stop() {
  work_.reset();
  context_.stop();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

size_t DefaultThreadCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores ? cores : 1;
}

}  // namespace plughost

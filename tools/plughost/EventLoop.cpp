/*
 * Makes one asio context per possible thread, each held by a work guard so that run() does not
 * return while idle. Start runs the first contexts on threads of their own; Stop releases the
 * guards, stops every context and joins.
 */
#include "EventLoop.h"

#include <algorithm>

namespace plughost {

TEventLoop::TEventLoop(size_t threads) {
  for (size_t i = 0; i < std::max<size_t>(threads, 1); ++i) {
    contexts_.push_back(std::make_unique<asio::io_context>(1));  // one thread runs each
    work_.push_back(asio::make_work_guard(*contexts_.back()));
  }
}

TEventLoop::~TEventLoop() { Stop(); }

// Eight contexts: threads 0 runs 1, threads 20 runs 8.
size_t TEventLoop::Running(size_t threads) const { return std::clamp<size_t>(threads, 1, contexts_.size()); }

void TEventLoop::Start(size_t threads) {
  for (size_t i = 0; i < Running(threads); ++i) threads_.emplace_back([context = contexts_[i].get()] { context->run(); });
}

void TEventLoop::Stop() {
  work_.clear();
  for (auto& context : contexts_) context->stop();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

size_t DefaultThreadCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores ? cores : 1;
}

}  // namespace plughost

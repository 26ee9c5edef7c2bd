/*
 * Delivers a replay's recorded reads in order on its context's executor. Start stamps the start
 * time, then Next either reports the end or schedules Deliver: by timer at the recorded offset, or
 * posted at once with fast. Deliver hands one read to the events and goes back to Next.
 */
#include "ports/ReplayPort.h"

#include <asio/post.hpp>

namespace plughost {

TReplayPort::TReplayPort(asio::io_context& context, TReplay replay, uint32_t id, bool fast, TPortEvents& events)
    : replay_(std::move(replay)),
      id_(id),
      fast_(fast),
      events_(events),
      executor_(context.get_executor()),
      timer_(executor_) {}

void TReplayPort::Start() {
  asio::post(executor_, [this] {
    start_ = std::chrono::steady_clock::now();
    Next();
  });
}

void TReplayPort::Next() {
  if (next_ == replay_.Deliveries.size()) {
    events_.OnReplayEnd(id_, replay_.Error);
    return;
  }
  if (fast_) {
    // One delivery per handler, so that other ports and a stop get their turn.
    asio::post(executor_, [this] { Deliver(); });
    return;
  }
  // Offsets count from start_, so one late delivery does not shift the ones after it.
  timer_.expires_at(start_ + std::chrono::microseconds(replay_.Deliveries[next_].AtMicros));
  timer_.async_wait([this](const asio::error_code& ec) {
    if (!ec) Deliver();
  });
}

void TReplayPort::Deliver() {
  // When reading is held back, next_ is left as it is and resume posts Deliver again, so the same
  // delivery is retried.
  if (!events_.ReadAllowed([this] { asio::post(executor_, [this] { Deliver(); }); })) return;
  const TDelivery& d = replay_.Deliveries[next_++];
  if (replay_.StartMicros)
    events_.OnOctetsAt(id_, d.Octets.data(), d.Octets.size(),
                       std::chrono::system_clock::time_point(std::chrono::microseconds(*replay_.StartMicros + d.AtMicros)));
  else
    events_.OnOctets(id_, d.Octets.data(), d.Octets.size());
  Next();
}

}  // namespace plughost

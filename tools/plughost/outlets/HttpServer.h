#pragma once
// plughost's read-only HTTP server (cpp-httplib, on threads of its own):
//   /             the live page (LivePage.html, built into the program)
//   /metrics      the statistics in the Prometheus text format
//   /sources      the data sources with their state and counters (JSON)
//   /events?source=N
//                 server-sent events: "sources" (the list above) every
//                 tick, "points" with the points of source N that changed
//                 (all of them first); 503 while the most streams it
//                 keeps open are open
// Nothing it serves reaches an outstation.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "outlets/LivePoints.h"
#include "ports/Stats.h"
#include "setup/OutletOptions.h"

namespace httplib {
class Server;
}

namespace plughost {

// The JSON of the "points" event: {"change": N, "points": {"AI0": {...}, ...}}.
std::string PointsEventJson(const std::vector<std::pair<std::string, std::string>>& points, uint64_t change);
// The JSON array of the sources' statistics.
std::string SourcesJson(const std::vector<TSourceStats>& sources);

class THttpServer {
 public:
  using TStats = std::function<std::vector<TSourceStats>()>;
  THttpServer(THttpOptions options, const TLivePoints& points, TStats stats);
  ~THttpServer();
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  // Binds and serves; false with error when the address cannot be bound.
  bool Start(std::string& error);
  void Stop();
  std::string Endpoint() const;  // ADDR:PORT it listens on

 private:
  void Routes();

  const THttpOptions options_;
  const TLivePoints& points_;
  const TStats stats_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> streams_{0};  // event streams open now
  std::thread thread_;
};

}  // namespace plughost

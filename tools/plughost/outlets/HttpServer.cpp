/*
 * Serves the live page, Prometheus metrics, a JSON list of sources and a server-sent event stream
 * with cpp-httplib, on a listening thread of its own. Start builds the server, installs the routes
 * and binds before that thread starts, so a bind failure comes back to the caller. Each open event
 * stream holds a pool thread, and streams_ counts them against MaxEventStreams. Statistics come
 * fresh from the stats_ callback on each request, and points come from the shared TLivePoints by
 * change number.
 */
#include "outlets/HttpServer.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>

#include "ports/Stats.h"

namespace plughost {

namespace {

// The page, from LivePage.html.
constexpr const char kLivePage[] =
#include "LivePage.inc"
    ;

// How often an event stream looks for changes.
constexpr auto kEventTick = std::chrono::milliseconds(250);
// Threads for requests that end at once, beside one per open event stream.
constexpr size_t kRequestThreads = 8;
// How soon a page's browser opens a broken stream again (plughost restarted).
constexpr const char kRetry[] = "retry: 1000\n\n";

uint32_t SourceParam(const httplib::Request& request) {
  // With no source parameter the first source is used. Text strtoul cannot read gives 0, which
  // Since answers with no points.
  if (!request.has_param("source")) return 1;
  return static_cast<uint32_t>(std::strtoul(request.get_param_value("source").c_str(), nullptr, 10));
}

}  // namespace

// Each value is already JSON and goes in as it stands; only the name is escaped. For the pair
// ("AI0", "1") and change 7 this gives {"change": 7, "points": {"AI0": 1}}.
std::string PointsEventJson(const std::vector<std::pair<std::string, std::string>>& points, uint64_t change) {
  std::string out = "{\"change\": " + std::to_string(change) + ", \"points\": {";
  for (size_t i = 0; i < points.size(); ++i) {
    if (i) out += ", ";
    out += "\"" + JsonEscaped(points[i].first) + "\": " + points[i].second;
  }
  return out + "}}";
}

std::string SourcesJson(const std::vector<TSourceStats>& sources) {
  std::string out = "[";
  for (size_t i = 0; i < sources.size(); ++i) out += (i ? ", " : "") + StatsJson(sources[i]);
  return out + "]";
}

THttpServer::THttpServer(THttpOptions options, const TLivePoints& points, TStats stats)
    : options_(std::move(options)), points_(points), stats_(std::move(stats)) {}

THttpServer::~THttpServer() { Stop(); }

std::string THttpServer::Endpoint() const {
  // An address with a colon is taken as IPv6 and bracketed, as in [::1]:8080.
  const bool v6 = options_.Address.find(':') != std::string::npos;
  return (v6 ? "[" + options_.Address + "]" : options_.Address) + ":" + std::to_string(port_);
}

void THttpServer::Routes() {
  server_->Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(kLivePage, "text/html; charset=utf-8");
  });
  server_->Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(PrometheusText(stats_()), "text/plain; version=0.0.4; charset=utf-8");
  });
  server_->Get("/sources", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(SourcesJson(stats_()), "application/json");
  });
  server_->Get("/events", [this](const httplib::Request& request, httplib::Response& response) {
    // Past the limit a page is told so at once, and the threads left keep
    // answering everything else (a scrape of /metrics above all).
    if (streams_.fetch_add(1) >= options_.MaxEventStreams) {
      // fetch_add returns the count before this stream, so with a limit of 4 the fifth stream gets
      // 503. The count is given back here because no stream opened.
      --streams_;
      response.status = 503;
      response.set_header("Retry-After", "5");
      response.set_content("too many live pages are open", "text/plain");
      return;
    }
    const uint32_t source = SourceParam(request);
    // The provider is called again and again for one stream. seen and first sit behind shared
    // pointers so their values carry from one call to the next.
    auto seen = std::make_shared<uint64_t>(0);
    auto first = std::make_shared<bool>(true);
    response.set_header("Cache-Control", "no-cache");
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, source, seen, first](size_t, httplib::DataSink& sink) {
          // The first round sends the retry hint with no wait. Every later round sleeps one tick
          // first, which is about four rounds a second.
          std::string text;
          if (*first)
            text = kRetry;
          else
            std::this_thread::sleep_for(kEventTick);
          *first = false;
          // Stop sets stopping_, and each open stream then ends on its next round.
          if (stopping_) {
            sink.done();
            return true;
          }
          uint64_t latest = 0;
          const auto changed = points_.Since(source, *seen, latest);
          text += "event: sources\ndata: " + SourcesJson(stats_()) + "\n\n";
          // Points are sent when some changed, or on the first round while seen is still 0. A new
          // page therefore gets a points event at once, even for a source with no points.
          if (!changed.empty() || *seen == 0) text += "event: points\ndata: " + PointsEventJson(changed, latest) + "\n\n";
          *seen = latest;
          // A false return ends the stream, and the release callback below gives its count back.
          return sink.write(text.data(), text.size());
        },
        [this](bool) { --streams_; });
  });
}

bool THttpServer::Start(std::string& error) {
  server_ = std::make_unique<httplib::Server>();
  // The pool has one thread per allowed event stream plus kRequestThreads. With MaxEventStreams 4
  // it has 12, so eight stay free for other requests.
  server_->new_task_queue = [threads = options_.MaxEventStreams + kRequestThreads] {
    return new httplib::ThreadPool(threads);
  };
  Routes();
  // Binding happens here, before the thread starts, so a taken or wrong address is reported
  // synchronously.
  if (!server_->bind_to_port(options_.Address, options_.Port)) {
    error = "--http " + options_.Address + ":" + std::to_string(options_.Port) + ": cannot listen there";
    return false;
  }
  port_ = options_.Port;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  return true;
}

void THttpServer::Stop() {
  stopping_ = true;
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace plughost

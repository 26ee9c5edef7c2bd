// Publishing to a real MQTT broker (Debian's mosquitto, started here on a
// free loopback port) and the HTTP server of the live page and /metrics:
// the publisher and the server in this process, from several threads; then
// plughost itself against the simulator, the broker and an HTTP client.
#include <gtest/gtest.h>

#include <httplib.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <csignal>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "EndToEnd.h"
#include "Processes.h"
#include "outlets/HttpServer.h"
#include "outlets/LivePoints.h"
#include "outlets/MqttPublisher.h"
#include "support/TempFolder.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using plughost::TMqttOptions;
using plughost::TMqttPublisher;

// How long a wait for the broker or for a message may take before the test
// fails: far beyond what a machine busy with other work needs, since each
// wait ends as soon as what it waits for is there.
constexpr auto kSafetyLimit = 60s;

std::string MosquittoPath() {
  for (const char* path : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto"})
    if (access(path, X_OK) == 0) return path;
  return {};
}

#define REQUIRE_BROKER()                                                                                      \
  do {                                                                                                        \
    if (MosquittoPath().empty())                                                                              \
      GTEST_SKIP() << "the MQTT broker mosquitto is not installed (bash scripts/install-deps.sh test installs it)"; \
  } while (0)

// Debian's mosquitto on a loopback port, with its state (retained
// messages, sessions) kept in the folder across a restart.
class TBroker {
 public:
  // extra: more of the broker's configuration (a TLS listener).
  TBroker(int port, const std::string& folder, std::string extra = {})
      : port_(port), folder_(folder), extra_(std::move(extra)) {
    Start();
  }
  void Start() {
    const std::string conf = folder_ + "/mosquitto.conf";
    std::ofstream(conf) << extra_ << "listener " << port_ << " 127.0.0.1\nallow_anonymous true\nlog_dest none\n"
                        << "persistence true\npersistence_location " << folder_ << "/\nuser "
                        << getpwuid(getuid())->pw_name << "\n";
    // The broker's own log goes to a pipe in blocks: the shell's line says it started.
    process_ = std::make_unique<TBackground>(
        std::vector<std::string>{"/bin/sh", "-c", "echo starting; exec " + MosquittoPath() + " -c " + conf});
    AwaitListening();
  }
  // Until a connect to the port succeeds (at most the safety limit).
  void AwaitListening() const {
    for (const auto end = std::chrono::steady_clock::now() + kSafetyLimit; std::chrono::steady_clock::now() < end;) {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(static_cast<uint16_t>(port_));
      const bool open = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      close(fd);
      if (open) return;
      std::this_thread::sleep_for(50ms);  // polling for the broker's start, not a timing check
    }
  }
  void Stop() { process_.reset(); }
  std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }
  int Port() const { return port_; }

 private:
  int port_;
  std::string folder_;
  std::string extra_;
  std::unique_ptr<TBackground> process_;
};

struct TMessage {
  std::string Topic, Payload;
  bool Retained = false;
};

// A client of the test's own: subscribes to a filter at QoS 1, in a session
// the broker keeps while it is away (cleanSession false), and collects
// what arrives.
class TSubscriber {
 public:
  TSubscriber(int port, std::string filter, const std::string& id, bool cleanSession = true)
      : filter_(std::move(filter)) {
    mosquitto_lib_init();
    client_ = mosquitto_new(id.c_str(), cleanSession, this);
    mosquitto_connect_callback_set(client_, [](mosquitto* m, void* self, int rc) {
      auto* s = static_cast<TSubscriber*>(self);
      if (rc == 0) mosquitto_subscribe(m, nullptr, s->filter_.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
      auto* s = static_cast<TSubscriber*>(self);
      std::lock_guard<std::mutex> guard(s->lock_);
      ++s->subscribed_;
      s->arrived_.notify_all();
    });
    mosquitto_message_callback_set(client_, [](mosquitto*, void* self, const mosquitto_message* m) {
      auto* s = static_cast<TSubscriber*>(self);
      std::lock_guard<std::mutex> guard(s->lock_);
      s->messages_.push_back({m->topic, std::string(static_cast<const char*>(m->payload), m->payloadlen), m->retain});
      s->arrived_.notify_all();
    });
    mosquitto_reconnect_delay_set(client_, 1, 1, false);
    mosquitto_connect_async(client_, "127.0.0.1", port, 30);
    mosquitto_loop_start(client_);
  }
  ~TSubscriber() {
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);  // its thread ends after the disconnect, not cancelled
    mosquitto_destroy(client_);
  }
  // Waits (at most the safety limit) until the condition holds over what arrived.
  bool WaitFor(const std::function<bool(const std::vector<TMessage>&)>& done, std::chrono::seconds limit = kSafetyLimit) {
    std::unique_lock<std::mutex> lock(lock_);
    return arrived_.wait_for(lock, limit, [&] { return done(messages_); });
  }
  bool Subscribed(int times = 1) {
    std::unique_lock<std::mutex> lock(lock_);
    return arrived_.wait_for(lock, kSafetyLimit, [&] { return subscribed_ >= times; });
  }
  std::vector<TMessage> Messages() {
    std::lock_guard<std::mutex> guard(lock_);
    return messages_;
  }

 private:
  std::string filter_;
  mosquitto* client_ = nullptr;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<TMessage> messages_;
  int subscribed_ = 0;
};

size_t CountOn(const std::vector<TMessage>& messages, const std::string& topic) {
  return std::count_if(messages.begin(), messages.end(), [&](const TMessage& m) { return m.Topic == topic; });
}

bool Arrived(const std::vector<TMessage>& messages, const std::string& topic, const std::string& payload) {
  return std::any_of(messages.begin(), messages.end(),
                     [&](const TMessage& m) { return m.Topic == topic && m.Payload == payload; });
}

// The payloads on a topic in the order of their first arrival. QoS 1 delivers
// at least once and a topic in order: a message may come again (after a
// reconnect, one whose acknowledgement was lost), never out of turn the
// first time. The payloads compared are distinct.
std::vector<std::string> FirstArrivals(const std::vector<TMessage>& messages, const std::string& topic) {
  std::vector<std::string> first;
  for (const TMessage& m : messages)
    if (m.Topic == topic && std::find(first.begin(), first.end(), m.Payload) == first.end()) first.push_back(m.Payload);
  return first;
}

TMqttOptions Options(const TBroker& broker, size_t queue = 10000) {
  TMqttOptions o;
  std::string error;
  plughost::ParseMqttUrl(broker.Url(), o, error);
  o.Queue = queue;
  o.ClientId = "publisher-under-test";
  return o;
}

struct TLog {
  std::mutex lock;
  std::vector<std::string> lines;
  TMqttPublisher::TLog Sink() {
    return [this](int, const std::string& text) {
      std::lock_guard<std::mutex> guard(lock);
      lines.push_back(text);
    };
  }
  std::string All() {
    std::lock_guard<std::mutex> guard(lock);
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
  }
};

TEST(MqttPublisher, DeliversFromManyThreadsAndRetainsOnlyTheLatestOfEachTopic) {
  REQUIRE_BROKER();
  zymtest::TempFolder folder("broker");
  TBroker broker(e2e::FreeLoopbackPort(), folder.Path());
  TSubscriber live(broker.Port(), "t/#", "live");
  ASSERT_TRUE(live.Subscribed());
  TLog log;
  TMqttPublisher publisher(Options(broker), std::nullopt, log.Sink());
  std::string error;
  ASSERT_TRUE(publisher.Start(error)) << error;
  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        publisher.Publish("t/line/" + std::to_string(t), std::to_string(i));
        publisher.Retain("t/points/P" + std::to_string(t), std::to_string(i));
      }
    });
  for (auto& thread : threads) thread.join();
  // Until each thread's last message is in: in order, all before it are.
  ASSERT_TRUE(live.WaitFor([&](const std::vector<TMessage>& m) {
    for (int t = 0; t < kThreads; ++t)
      if (!Arrived(m, "t/line/" + std::to_string(t), std::to_string(kEach - 1))) return false;
    return true;
  })) << log.All();
  // Each thread's messages in the order it published them.
  const auto messages = live.Messages();
  std::vector<std::string> published;
  for (int i = 0; i < kEach; ++i) published.push_back(std::to_string(i));
  for (int t = 0; t < kThreads; ++t) {
    const std::string topic = "t/line/" + std::to_string(t);
    EXPECT_EQ(FirstArrivals(messages, topic), published) << topic;
  }
  publisher.Stop(5s);
  // A newcomer gets the latest state of each point, retained, and nothing else.
  TSubscriber late(broker.Port(), "t/points/#", "late");
  ASSERT_TRUE(late.WaitFor([](const std::vector<TMessage>& m) { return m.size() >= kThreads; }));
  for (const TMessage& m : late.Messages()) {
    EXPECT_TRUE(m.Retained) << m.Topic;
    EXPECT_EQ(m.Payload, std::to_string(kEach - 1)) << m.Topic;
  }
  EXPECT_EQ(publisher.Dropped(), 0u);
}

TEST(MqttPublisher, MessagesWaitForTheBrokerInABoundedQueueThatDropsTheOldest) {
  REQUIRE_BROKER();
  zymtest::TempFolder folder("broker");
  // The subscriber's session waits at the broker, which is then away while
  // the publisher starts.
  TBroker broker(e2e::FreeLoopbackPort(), folder.Path());
  {
    TSubscriber subscriber(broker.Port(), "q/#", "queue-subscriber", false);
    ASSERT_TRUE(subscriber.Subscribed());
  }
  broker.Stop();
  TLog log;
  TMqttPublisher publisher(Options(broker, 5), std::nullopt, log.Sink());
  std::string error;
  ASSERT_TRUE(publisher.Start(error)) << error;
  for (int i = 1; i <= 20; ++i) publisher.Publish("q/line", std::to_string(i));
  EXPECT_EQ(publisher.Dropped(), 15u);
  EXPECT_NE(log.All().find("MQTT queue full (5 messages wait for the broker): the oldest are dropped"),
            std::string::npos)
      << log.All();
  broker.Start();
  TSubscriber subscriber(broker.Port(), "q/#", "queue-subscriber", false);
  ASSERT_TRUE(subscriber.WaitFor([](const std::vector<TMessage>& m) { return Arrived(m, "q/line", "20"); }))
      << log.All();
  EXPECT_EQ(FirstArrivals(subscriber.Messages(), "q/line"), (std::vector<std::string>{"16", "17", "18", "19", "20"}));
  publisher.Stop(5s);
  EXPECT_NE(log.All().find("MQTT: 15 messages dropped while the broker was away (15 in all)"), std::string::npos)
      << log.All();
}

TEST(MqttPublisher, QosOneMessagesReachTheSubscriberAfterTheBrokerRestarts) {
  REQUIRE_BROKER();
  zymtest::TempFolder folder("broker");
  TBroker broker(e2e::FreeLoopbackPort(), folder.Path());
  auto subscriber = std::make_unique<TSubscriber>(broker.Port(), "r/#", "restart-subscriber", false);
  ASSERT_TRUE(subscriber->Subscribed());
  TLog log;
  TMqttPublisher publisher(Options(broker), std::nullopt, log.Sink());
  std::string error;
  ASSERT_TRUE(publisher.Start(error)) << error;
  publisher.Publish("r/line", "before");
  ASSERT_TRUE(subscriber->WaitFor([](const std::vector<TMessage>& m) { return Arrived(m, "r/line", "before"); }));
  // The subscriber goes away; its session and subscription stay at the
  // broker, which restarts (keeping them) while messages are published.
  subscriber.reset();
  broker.Stop();
  for (const char* text : {"during-1", "during-2", "during-3"}) publisher.Publish("r/line", text);
  broker.Start();
  publisher.Publish("r/line", "after");
  subscriber = std::make_unique<TSubscriber>(broker.Port(), "r/#", "restart-subscriber", false);
  ASSERT_TRUE(subscriber->WaitFor([](const std::vector<TMessage>& m) { return Arrived(m, "r/line", "after"); }))
      << log.All();
  // "before" may come again: the broker can stop before it has taken the
  // subscriber's acknowledgement of it, and then delivers it once more.
  std::vector<std::string> got = FirstArrivals(subscriber->Messages(), "r/line");
  if (!got.empty() && got.front() == "before") got.erase(got.begin());
  EXPECT_EQ(got, (std::vector<std::string>{"during-1", "during-2", "during-3", "after"})) << log.All();
  publisher.Stop(5s);
}

// ---- HTTP -----------------------------------------------------------------------------

std::vector<plughost::TSourceStats> TwoSources() {
  plughost::TSourceStats a{1, "meter-1", "127.0.0.1:20000", {}};
  a.Counts.Polls = 3;
  plughost::TSourceStats b{2, "meter-2", "127.0.0.1:20001", {}};
  return {a, b};
}

TEST(HttpServer, ServesThePageTheMetricsAndThePointsAsTheyChange) {
  const int port = e2e::FreeLoopbackPort();
  plughost::TLivePoints points(2);
  points.Update(1, "AI0", R"({"value": 1})");
  plughost::THttpServer server({true, "127.0.0.1", static_cast<uint16_t>(port)}, points, TwoSources);
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  httplib::Client client("127.0.0.1", port);
  const auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<canvas"), std::string::npos);
  EXPECT_NE(page->body.find("new EventSource(\"events?source=\""), std::string::npos);
  EXPECT_EQ(page->body.find("http"), std::string::npos) << "the page loads nothing from elsewhere";
  const auto metrics = client.Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_NE(metrics->get_header_value("Content-Type").find("text/plain; version=0.0.4"), std::string::npos);
  EXPECT_NE(metrics->body.find("\nplughost_polls_total{source=\"meter-1\",port=\"127.0.0.1:20000\"} 3\n"),
            std::string::npos)
      << metrics->body;
  EXPECT_EQ(client.Post("/metrics", "", "text/plain")->status, 404) << "read-only";

  // A writer changes AI0 while the event stream is read.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 2; !stop; ++i) {
      points.Update(1, "AI0", R"({"value": )" + std::to_string(i) + "}");
      points.Update(2, "BI0", R"({"value": 0})");
      std::this_thread::sleep_for(50ms);  // a source that changes now and then, not a timing check
    }
  });
  std::string stream;
  int pointEvents = 0;
  client.Get("/events?source=1", [&](const char* data, size_t size) {
    stream.append(data, size);
    pointEvents = 0;
    for (size_t at = stream.find("event: points\n"); at != std::string::npos; at = stream.find("event: points\n", at + 1))
      ++pointEvents;
    return pointEvents < 3;
  });
  stop = true;
  writer.join();
  server.Stop();
  EXPECT_GE(pointEvents, 3) << stream;
  EXPECT_NE(stream.find("event: sources\ndata: [{\"data_source\": 1, \"name\": \"meter-1\""), std::string::npos) << stream;
  EXPECT_EQ(stream.find("BI0"), std::string::npos) << "only the points of the source asked for";
  // The values of AI0 as they came: each event a later one.
  std::regex value(R"("AI0": \{"value": (\d+)\})");
  int last = 0;
  for (std::sregex_iterator it(stream.begin(), stream.end(), value), end; it != end; ++it) {
    const int v = std::stoi((*it)[1]);
    EXPECT_GT(v, last);
    last = v;
  }
  EXPECT_GE(last, 2);
}

// Live pages beyond the limit are refused at once, and /metrics is answered
// while the most pages are open; a page that closes makes room for another.
TEST(HttpServer, RefusesLivePagesBeyondItsLimitAndKeepsAnsweringTheRest) {
  const int port = e2e::FreeLoopbackPort();
  plughost::TLivePoints points(1);
  plughost::THttpOptions options{true, "127.0.0.1", static_cast<uint16_t>(port)};
  options.MaxEventStreams = 2;
  plughost::THttpServer server(options, points, TwoSources);
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  const auto deadline = std::chrono::steady_clock::now() + kSafetyLimit;
  // Opens a stream, again while the server refuses one (a closed stream is
  // noticed at its next tick), and reads it while `read` says so; the
  // status of the last answer.
  const auto stream = [&](httplib::Client& client, const std::function<bool(const char*, size_t)>& read) {
    int status = 0;
    while (status != 200 && std::chrono::steady_clock::now() < deadline)
      client.Get(
          "/events?source=1",
          [&](const httplib::Response& response) {
            status = response.status;
            return status == 200;
          },
          read);
    return status;
  };
  // One stream read first on this thread: the HTTP library makes statics of
  // its own on its first stream, which the page threads then share.
  httplib::Client client("127.0.0.1", port);
  ASSERT_EQ(stream(client, [](const char*, size_t) { return false; }), 200);
  // Two pages hold their streams open until told to close.
  std::atomic<bool> close{false};
  std::atomic<int> open{0};
  std::vector<std::thread> pages;
  for (int i = 0; i < 2; ++i)
    pages.emplace_back([&] {
      httplib::Client page("127.0.0.1", port);
      bool counted = false;
      stream(page, [&](const char*, size_t) {
        if (!counted) ++open;
        counted = true;
        return !close;
      });
    });
  while (open < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_EQ(open, 2);
  const auto refused = client.Get("/events?source=1");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(refused->get_header_value("Retry-After"), "5");
  const auto metrics = client.Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->status, 200);
  close = true;
  for (std::thread& p : pages) p.join();
  // Once the closed streams are noticed, a page gets one again.
  std::string first;
  EXPECT_EQ(stream(client,
                   [&](const char* data, size_t size) {
                     first.append(data, size);
                     return false;
                   }),
            200);
  EXPECT_EQ(first.rfind("retry: 1000\n\n", 0), 0u) << "a broken stream is opened again soon: " << first;
  server.Stop();
}

TEST(HttpServer, AnAddressItCannotListenOnIsAnError) {
  plughost::TLivePoints points(1);
  // 192.0.2.1 is for documentation only: no interface of this machine has it.
  plughost::THttpServer server({true, "192.0.2.1", static_cast<uint16_t>(e2e::FreeLoopbackPort())}, points, TwoSources);
  std::string error;
  EXPECT_FALSE(server.Start(error));
  EXPECT_NE(error.find("cannot listen there"), std::string::npos) << error;
}

// ---- plughost itself ------------------------------------------------------------------

TEST(PlughostMqtt, PublishesEveryPacketItPrintsEachPointsLatestStateAndTheStatistics) {
  REQUIRE_BROKER();
  REQUIRE_MODULE();
  zymtest::TempFolder folder("broker");
  TBroker broker(e2e::FreeLoopbackPort(), folder.Path());
  TSubscriber subscriber(broker.Port(), "plant/#", "e2e-subscriber");
  ASSERT_TRUE(subscriber.Subscribed());
  TSimulator sim;
  const std::string config = RequestFile(
      "mqtt.xml", {Request({{"Enabled", "1"}, {"Address", "10"}, {"Memory", "1E01"}, {"MethodPoll", "1"},
                            {"PollInterval", "100"}, {"Timeout", "3000"}})});
  const std::string secret = "s3cret-never-shown";
  setenv("PLUGHOST_MQTT_PASSWORD", secret.c_str(), 1);
  // Stopped once the broker has passed on some packets and the statistics.
  const TRun run = RunAndSignalWhen(
      {PLUGHOST_PATH, "--tcp", sim.Endpoint(), "--config", config, "--mqtt", broker.Url(), "--mqtt-topic", "plant",
       "--mqtt-user", "logger", "--stats-interval", "0.5"},
      SIGTERM,
      [&](const TRun&) {
        const auto m = subscriber.Messages();
        return CountOn(m, "plant/port1/1E01") >= 3 && CountOn(m, "plant/port1/stats") >= 1;
      },
      kSafetyLimit.count());
  unsetenv("PLUGHOST_MQTT_PASSWORD");
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Err.find(secret), std::string::npos);
  EXPECT_EQ(run.Out.find(secret), std::string::npos);
  std::vector<std::string> printed;
  std::istringstream lines(run.Out);
  for (std::string line; std::getline(lines, line);) printed.push_back(line);
  ASSERT_GE(printed.size(), 3u) << run.Err;
  // Every packet printed arrives as its JSON line, in order, under its
  // MEMORY; the last stats message counts what the closing line counts (a
  // stop publishes the statistics once more where they changed).
  const std::regex polls(R"("polls": (\d+), "answers": (\d+))");
  const auto closingStats = [&](const std::vector<TMessage>& m) {
    std::string stats;
    for (const TMessage& x : m)
      if (x.Topic == "plant/port1/stats") stats = x.Payload;
    std::smatch figures;
    return std::regex_search(stats, figures, polls) &&
           run.Err.find(": " + figures[1].str() + " polls, " + figures[2].str() + " answers,") != std::string::npos;
  };
  EXPECT_TRUE(subscriber.WaitFor([&](const std::vector<TMessage>& m) {
    return CountOn(m, "plant/port1/1E01") >= printed.size() && closingStats(m);
  })) << printed.size() << " printed, " << CountOn(subscriber.Messages(), "plant/port1/1E01") << " published\n"
      << run.Err;
  std::vector<std::string> published;
  for (const TMessage& m : subscriber.Messages())
    if (m.Topic == "plant/port1/1E01") published.push_back(m.Payload);
  EXPECT_EQ(published, printed);
  // A newcomer gets each point's latest state, retained, equal to the last printed value.
  TSubscriber late(broker.Port(), "plant/port1/points/#", "e2e-late");
  ASSERT_TRUE(late.WaitFor([](const std::vector<TMessage>& m) { return CountOn(m, "plant/port1/points/AI0") == 1; }));
  const auto last = ParsePackets(run.Out).back();
  for (const TMessage& m : late.Messages()) {
    EXPECT_TRUE(m.Retained) << m.Topic;
    if (m.Topic != "plant/port1/points/AI0") continue;
    EXPECT_NE(m.Payload.find("{\"value\": " + last["AI0"] + ", \"type\": \"i32\", \"flags\": [\"ONLINE\"], \"state\": 1"),
              std::string::npos)
        << m.Payload;
  }
}

// A broker with a TLS listener whose certificate is self-signed (made here
// with openssl): plughost publishes nothing there and says why, unless the
// certificate is named as the CA or --mqtt-insecure skips the check. The
// test's subscriber watches over the broker's plain listener.
TEST(PlughostMqtt, RefusesABrokerWhoseCertificateDoesNotVerifyUnlessTold) {
  REQUIRE_BROKER();
  REQUIRE_MODULE();
  zymtest::TempFolder folder("tls-broker");
  const std::string key = folder.Path() + "/key.pem", cert = folder.Path() + "/cert.pem";
  const TRun made = e2e::Run({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                         "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
  ASSERT_EQ(made.Exit, 0) << made.Err;
  const int tlsPort = e2e::FreeLoopbackPort();
  TBroker broker(e2e::FreeLoopbackPort(), folder.Path(),
                 "per_listener_settings false\nlistener " + std::to_string(tlsPort) + " 127.0.0.1\ncertfile " + cert +
                     "\nkeyfile " + key + "\n");
  TSubscriber subscriber(broker.Port(), "#", "tls-subscriber");
  ASSERT_TRUE(subscriber.Subscribed());
  TSimulator sim;
  const std::string config = RequestFile(
      "tls.xml", {Request({{"Enabled", "1"}, {"Address", "10"}, {"Memory", "1E01"}, {"MethodPoll", "1"},
                           {"PollInterval", "100"}, {"Timeout", "3000"}})});
  struct TCase {
    std::string Prefix;
    std::vector<std::string> Flags;
    bool Published;
  };
  const TCase cases[] = {
      {"refused", {}, false},
      {"insecure", {"--mqtt-insecure"}, true},
      {"own-ca", {"--mqtt-ca", cert}, true},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args = {PLUGHOST_PATH, "--tcp", sim.Endpoint(), "--config", config, "--mqtt",
                                     "mqtts://127.0.0.1:" + std::to_string(tlsPort), "--mqtt-topic", c.Prefix};
    args.insert(args.end(), c.Flags.begin(), c.Flags.end());
    // Stopped once the broker has passed on a packet, or once plughost has
    // said that it refuses the broker.
    const TRun run = RunAndSignalWhen(
        args, SIGTERM,
        [&](const TRun& sofar) {
          return c.Published ? CountOn(subscriber.Messages(), c.Prefix + "/port1/1E01") > 0
                             : sofar.Err.find("nothing is published to a broker whose certificate does not verify") !=
                                   std::string::npos;
        },
        kSafetyLimit.count());
    ASSERT_EQ(run.Exit, 0) << c.Prefix << "\n" << run.Err;
    const bool refused = run.Err.find("certificate verify failed") != std::string::npos &&
                         run.Err.find("nothing is published to a broker whose certificate does not verify") !=
                             std::string::npos;
    EXPECT_EQ(refused, !c.Published) << c.Prefix << "\n" << run.Err;
  }
  // The refused run ended before the others began.
  for (const TMessage& m : subscriber.Messages()) EXPECT_NE(m.Topic.rfind("refused/", 0), 0u) << m.Topic;
}

TEST(PlughostHttp, ServesTheMetricsAndThePointsOfARunningPlughost) {
  REQUIRE_MODULE();
  TSimulator sim({"--change-every", "1"});
  const std::string config = RequestFile(
      "http.xml", {Request({{"Enabled", "1"}, {"Address", "10"}, {"Memory", "1E01"}, {"MethodPoll", "1"},
                            {"PollInterval", "100"}, {"Timeout", "3000"}})});
  const int port = e2e::FreeLoopbackPort();
  std::string metrics, stream;
  const TRun run = RunAndSignalWhen(
      {PLUGHOST_PATH, "--tcp", sim.Endpoint(), "--config", config, "--http", std::to_string(port)}, SIGTERM,
      [&](const TRun&) {
        httplib::Client client("127.0.0.1", port);
        const auto got = client.Get("/metrics");
        if (!got || got->body.find("plughost_answers_total{source=\"port1\"") == std::string::npos) return false;
        metrics = got->body;
        // Two "points" events: all points, then those that changed.
        int events = 0;
        client.Get("/events?source=1", [&](const char* data, size_t size) {
          stream.append(data, size);
          events = 0;
          for (size_t at = stream.find("event: points\n"); at != std::string::npos;
               at = stream.find("event: points\n", at + 1))
            ++events;
          return events < 2;
        });
        return true;
      });
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_NE(run.Err.find("the live page is at http://127.0.0.1:" + std::to_string(port) + "/"), std::string::npos)
      << run.Err;
  EXPECT_NE(metrics.find("# TYPE plughost_round_trip_seconds summary"), std::string::npos) << metrics;
  EXPECT_NE(stream.find("\"AI0\": {\"value\": "), std::string::npos) << stream;
  EXPECT_NE(stream.find("event: sources\ndata: [{\"data_source\": 1, \"name\": \"port1\""), std::string::npos)
      << stream;
}

}  // namespace
}  // namespace e2e

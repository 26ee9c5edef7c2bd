/*
 * Implements StartOutlets with a TRunningOutlets that starts the HTTP live page and then the MQTT
 * publisher, as the options ask, and passes each delivered packet's JSON line and point states to
 * them. With MQTT on, a stats thread retains each source's statistics every StatsInterval until
 * Stop wakes it. Stop runs once, from the caller or from the destructor: it ends the stats thread,
 * stops HTTP, retains the statistics one last time and gives the publisher kStopGrace to send what
 * still waits.
 */
#include "outlets/Outlets.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "outlets/HttpServer.h"
#include "outlets/LivePoints.h"
#include "outlets/MqttPublisher.h"
#include "output/PacketMessages.h"
#include "zymplugin.h"

namespace plughost {

namespace {

// How long the last messages may take at the end of a run.
constexpr std::chrono::seconds kStopGrace{2};

class TRunningOutlets final : public TOutlets {
 public:
  explicit TRunningOutlets(TOutletSetup setup) : setup_(std::move(setup)) {}
  // When Start fails, StartOutlets drops the object, and this Stop still ends what was already
  // started; after an explicit Stop it returns at once.
  ~TRunningOutlets() override { Stop(); }

  bool Start(std::string& error);
  void OnPackets(const std::vector<TPacket>& packets) override;
  void Stop() override;

 private:
  const std::string& SourceName(uint32_t id) const;
  void PublishStats();
  void StatsLoop();

  const TOutletSetup setup_;
  std::unique_ptr<TMqttPublisher> mqtt_;
  std::unique_ptr<TLivePoints> live_;
  std::unique_ptr<THttpServer> http_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread stats_;
};

// HTTP comes first, then MQTT; the part that fails fills error, and returning false leaves the
// object to StartOutlets, which destroys it.
bool TRunningOutlets::Start(std::string& error) {
  const TOutletOptions& o = setup_.Options;
  if (o.Http.On) {
    live_ = std::make_unique<TLivePoints>(setup_.SourceNames.size());
    http_ = std::make_unique<THttpServer>(o.Http, *live_, setup_.Stats);
    if (!http_->Start(error)) return false;
    setup_.Log(ZYM_LOG_INFO, "the live page is at http://" + http_->Endpoint() + "/, the statistics at /metrics");
  }
  if (o.Mqtt.On) {
    std::optional<std::string> password;
    if (!MqttPassword(o.Mqtt, password, error)) return false;
    mqtt_ = std::make_unique<TMqttPublisher>(o.Mqtt, std::move(password), setup_.Log);
    if (!mqtt_->Start(error)) return false;
    // The stats thread runs only with MQTT, since PublishStats sends through mqtt_.
    stats_ = std::thread([this] { StatsLoop(); });
  }
  return true;
}

// Data source ids start at 1: id 1 is SourceNames[0], and 0 or an id past the end gives "unknown".
const std::string& TRunningOutlets::SourceName(uint32_t id) const {
  static const std::string kNone = "unknown";
  return id >= 1 && id <= setup_.SourceNames.size() ? setup_.SourceNames[id - 1] : kNone;
}

void TRunningOutlets::OnPackets(const std::vector<TPacket>& packets) {
  // Each port thread keeps its own buffers from delivery to delivery without a lock;
  // MakePacketMessages clears them before it fills them.
  thread_local TPacketMessages messages;
  const std::string& prefix = setup_.Options.Mqtt.Topic;
  for (const TPacket& p : packets) {
    MakePacketMessages(p, messages);
    const std::string& source = SourceName(p.DataSource);
    if (mqtt_) {
      mqtt_->Publish(PacketTopic(prefix, source, messages.Memory), messages.Line);
      for (const auto& [name, json] : messages.Points) mqtt_->Retain(PointTopic(prefix, source, name), json);
    }
    // The live page is keyed by the numeric data source, not by its name.
    if (live_)
      for (const auto& [name, json] : messages.Points) live_->Update(p.DataSource, name, json);
  }
}

void TRunningOutlets::PublishStats() {
  for (const TSourceStats& s : setup_.Stats()) mqtt_->Retain(StatsTopic(setup_.Options.Mqtt.Topic, s.Name), StatsJson(s));
}

void TRunningOutlets::StatsLoop() {
  // StatsInterval is in seconds, possibly fractional: 0.5 becomes 500 ms in steady_clock ticks.
  const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(setup_.Options.StatsInterval));
  std::unique_lock<std::mutex> lock(lock_);
  // The wait returns true only once stopping_ is set; a timeout returns false and publishes. The
  // lock is released while publishing so that Stop can set stopping_ without waiting for the
  // publisher.
  while (!wake_.wait_for(lock, interval, [this] { return stopping_; })) {
    lock.unlock();
    PublishStats();
    lock.lock();
  }
}

void TRunningOutlets::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  // The join comes before the last PublishStats below, so only one thread ever publishes
  // statistics at a time.
  if (stats_.joinable()) stats_.join();
  if (http_) http_->Stop();
  if (mqtt_) {
    // The last statistics go into the publisher's queue before its Stop, so the grace time sends
    // them too.
    PublishStats();
    mqtt_->Stop(kStopGrace);
  }
}

}  // namespace

std::unique_ptr<TOutlets> StartOutlets(TOutletSetup setup, std::string& error) {
  // Null without error when nothing is asked for; null with error when a part cannot start.
  if (!setup.Options.Any()) return nullptr;
  auto outlets = std::make_unique<TRunningOutlets>(std::move(setup));
  if (!outlets->Start(error)) return nullptr;
  return outlets;
}

}  // namespace plughost

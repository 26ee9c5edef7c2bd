/*
 * Publishes to an MQTT broker through libmosquitto, using a sender thread of its own beside the
 * library's network thread. Publish appends to a queue that drops its oldest entry when full, and
 * Retain keeps one latest payload per topic, marked due until sent. The sender waits on wake_
 * until it is connected, under kMaxInFlight and has work, then hands one message to the library
 * with lock_ released. The library's callbacks update connected_, inFlight_ and the due marks
 * under the same lock and wake the sender. Stop drains for a grace period, then joins, disconnects
 * and destroys the client.
 */
#include "outlets/MqttPublisher.h"

#include <mosquitto.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string_view>

#include "zymplugin.h"

namespace plughost {

namespace {

// Messages handed to the library and not yet acknowledged: the rest wait
// in the queue, which is bounded, not in the library's, which is not.
constexpr size_t kMaxInFlight = 32;
// The library pings the broker within this many seconds of silence.
constexpr int kKeepAliveSeconds = 30;
// The library's reconnects back off exponentially from 1 up to 30 seconds.
constexpr unsigned kReconnectFirstSeconds = 1;
constexpr unsigned kReconnectMaxSeconds = 30;

std::string DefaultClientId() {
  // "host" stays if gethostname fails. The last byte is kept out of the call so the name always
  // ends in a zero, giving an id such as plughost-box-4211.
  char host[64] = "host";
  gethostname(host, sizeof host - 1);
  return "plughost-" + std::string(host) + "-" + std::to_string(getpid());
}

}  // namespace

TMqttPublisher::TMqttPublisher(TMqttOptions options, std::optional<std::string> password, TLog log)
    : options_(std::move(options)), password_(std::move(password)), log_(std::move(log)) {}

TMqttPublisher::~TMqttPublisher() { Stop(std::chrono::milliseconds(0)); }

bool TMqttPublisher::Start(std::string& error) {
  // A function-local static runs the library's initialisation once per process, even when Start is
  // called again.
  static const int initialised = mosquitto_lib_init();
  (void)initialised;
  const std::string id = options_.ClientId.empty() ? DefaultClientId() : options_.ClientId;
  // A session of its own at the broker: what it has not acknowledged is
  // sent again after a reconnect.
  client_ = mosquitto_new(id.c_str(), false, this);
  if (!client_) {
    error = "cannot make an MQTT client";
    return false;
  }
  mosquitto_connect_callback_set(client_, &TMqttPublisher::OnConnect);
  mosquitto_disconnect_callback_set(client_, &TMqttPublisher::OnDisconnect);
  mosquitto_publish_callback_set(client_, &TMqttPublisher::OnPublish);
  mosquitto_log_callback_set(client_, &TMqttPublisher::OnLog);
  mosquitto_reconnect_delay_set(client_, kReconnectFirstSeconds, kReconnectMaxSeconds, true);
  // Credentials are set when a user or a password is given. A password without a user passes a
  // null user.
  if (!options_.User.empty() || password_) {
    const char* user = options_.User.empty() ? nullptr : options_.User.c_str();
    mosquitto_username_pw_set(client_, user, password_ ? password_->c_str() : nullptr);
  }
  if (options_.Tls) {
    const char* caFile = options_.CaFile.empty() ? nullptr : options_.CaFile.c_str();
    // With no CA file the broker's certificate is checked against the system directory
    // /etc/ssl/certs.
    const char* caPath = options_.CaFile.empty() ? "/etc/ssl/certs" : nullptr;
    if (const int rc = mosquitto_tls_set(client_, caFile, caPath, nullptr, nullptr, nullptr); rc != MOSQ_ERR_SUCCESS) {
      error = "MQTT TLS setup: " + std::string(mosquitto_strerror(rc)) +
              (caFile ? " (CA file " + options_.CaFile + ")" : std::string());
      return false;
    }
    if (options_.Insecure) {
      mosquitto_tls_opts_set(client_, 0, nullptr, nullptr);  // no verification of the broker's certificate
      mosquitto_tls_insecure_set(client_, true);
    }
  }
  // Start returns at once. The thread makes the first connection and then sends, so a missing
  // broker does not hold up the caller.
  sender_ = std::thread([this] {
    if (Connect()) Send();
  });
  return true;
}

// The first connection. A broker that is not there yet is no error: it is
// tried again with back-off; once connected, the library's thread
// reconnects by itself.
bool TMqttPublisher::Connect() {
  // Between tries the wait doubles: 1, 2, 4, 8, 16, then 30 seconds each time.
  auto delay = std::chrono::seconds(kReconnectFirstSeconds);
  for (bool warned = false;;) {
    const int rc = mosquitto_connect_async(client_, options_.Host.c_str(), options_.Port, kKeepAliveSeconds);
    if (rc == MOSQ_ERR_SUCCESS) break;
    // Only the first failure is logged, not every retry.
    if (!warned)
      log_(ZYM_LOG_WARNING, "MQTT broker " + options_.Url + ": " + mosquitto_strerror(rc) + "; trying again");
    warned = true;
    std::unique_lock<std::mutex> lock(lock_);
    // The wait ends early when Stop sets stopping_, and the thread then ends without sending.
    if (wake_.wait_for(lock, delay, [this] { return stopping_; })) return false;
    delay = std::min(delay * 2, std::chrono::seconds(kReconnectMaxSeconds));
  }
  // The library's network thread starts only after a first connection, and from then on it
  // reconnects by itself.
  if (const int rc = mosquitto_loop_start(client_); rc != MOSQ_ERR_SUCCESS) {
    log_(ZYM_LOG_ERROR, std::string("cannot start the MQTT client's thread: ") + mosquitto_strerror(rc));
    return false;
  }
  std::lock_guard<std::mutex> guard(lock_);
  // Stop reads loopStarted_ to know whether there is a library thread to stop.
  loopStarted_ = true;
  return true;
}

void TMqttPublisher::Publish(const std::string& topic, const std::string& payload) {
  bool warn = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A full queue loses its oldest entry. With Queue 3 holding a, b, c, publishing d leaves b, c,
    // d. Only the first drop since the last connection warns, and OnConnect reports the count and
    // resets it.
    if (queue_.size() >= options_.Queue) {
      queue_.pop_front();
      ++dropped_;
      warn = droppedSince_++ == 0;
    }
    queue_.push_back({topic, payload});
  }
  wake_.notify_all();
  if (warn)
    log_(ZYM_LOG_WARNING, "MQTT queue full (" + std::to_string(options_.Queue) +
                              " messages wait for the broker): the oldest are dropped");
}

void TMqttPublisher::Retain(const std::string& topic, const std::string& payload) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    TRetained& r = retained_[topic];
    // The same payload that is not waiting adds nothing. A new payload replaces one not yet sent,
    // so only the latest goes.
    if (r.Payload == payload && !r.Due) return;
    r.Payload = payload;
    // retainedDue_ counts the entries marked Due and must change whenever a Due flag does.
    if (!r.Due) ++retainedDue_;
    r.Due = true;
  }
  wake_.notify_all();
}

uint64_t TMqttPublisher::Dropped() const {
  std::lock_guard<std::mutex> guard(lock_);
  return dropped_;
}

bool TMqttPublisher::Ready() const {
  // Each caller here holds lock_. Ready is false while disconnected, so nothing is handed to the
  // library then.
  return connected_ && inFlight_ < kMaxInFlight && (!queue_.empty() || retainedDue_ > 0);
}

bool TMqttPublisher::NextMessage(TMessage& message, bool& retain) {
  // Queued messages go before any retained topic.
  if (!queue_.empty()) {
    message = std::move(queue_.front());
    queue_.pop_front();
    retain = false;
    return true;
  }
  for (auto& [topic, r] : retained_) {
    if (!r.Due) continue;
    r.Due = false;
    --retainedDue_;
    message = {topic, r.Payload};
    retain = true;
    return true;
  }
  return false;
}

void TMqttPublisher::Send() {
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    // After a wake, Ready is rechecked. While stopping the loop still sends whatever can go, and
    // ends only when nothing can.
    wake_.wait(lock, [this] { return stopping_ || Ready(); });
    if (!Ready()) return;  // stopping, and nothing more can go
    TMessage message;
    bool retain = false;
    if (!NextMessage(message, retain)) continue;
    ++inFlight_;
    // The connection number lets a failure from an older connection leave alone connected_ that a
    // newer OnConnect has set.
    const uint64_t connection = connections_;
    // lock_ is released during the call so the library's callbacks, which take it, are not
    // blocked.
    lock.unlock();
    const int rc = mosquitto_publish(client_, nullptr, message.Topic.c_str(), static_cast<int>(message.Payload.size()),
                                     message.Payload.data(), options_.Qos, retain);
    lock.lock();
    // With a QoS above 0 a message lost with the connection stays counted in flight until
    // OnConnect resets the count.
    const bool lost = rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST;
    if (lost && connection == connections_) connected_ = false;
    // With QoS 1 or 2 the library keeps a message it could not write yet and
    // sends it on the next connection itself: queuing it here too would send
    // it twice.
    if (rc == MOSQ_ERR_SUCCESS || (lost && options_.Qos > 0)) continue;
    // Not taken: it waits for the next connection.
    --inFlight_;
    // A retained message that was not taken is marked due again. If Retain changed its payload
    // meanwhile, the newer payload is the one sent.
    if (retain) {
      TRetained& r = retained_[message.Topic];
      if (!r.Due) ++retainedDue_;
      r.Due = true;
    } else {
      // Put back at the front, the message keeps its place before later ones.
      queue_.push_front(std::move(message));
    }
    // A lost connection is not logged here, because OnDisconnect reports it.
    if (!lost) log_(ZYM_LOG_WARNING, std::string("MQTT publish refused: ") + mosquitto_strerror(rc));
  }
}

void TMqttPublisher::OnConnect(struct mosquitto*, void* self, int rc) {
  auto* p = static_cast<TMqttPublisher*>(self);
  // A refused connection leaves connected_ false, and the library goes on trying.
  if (rc != 0) {
    p->log_(ZYM_LOG_WARNING, "MQTT broker " + p->options_.Url + " refused the connection: " +
                                 mosquitto_connack_string(rc));
    return;
  }
  uint64_t dropped = 0;
  {
    std::lock_guard<std::mutex> guard(p->lock_);
    p->connected_ = true;
    ++p->connections_;
    p->everConnected_ = true;
    // Clearing the last told error lets the same error be logged again after this connection.
    p->toldError_.clear();
    // What the library had in flight it sends again itself.
    p->inFlight_ = 0;
    // Every retained topic is marked due, so after a reconnect the broker is sent each latest
    // value again.
    for (auto& [topic, r] : p->retained_) {
      if (!r.Due) ++p->retainedDue_;
      r.Due = true;
    }
    dropped = p->droppedSince_;
    p->droppedSince_ = 0;
  }
  p->wake_.notify_all();
  p->log_(ZYM_LOG_INFO, "MQTT connected to " + p->options_.Url);
  if (dropped)
    p->log_(ZYM_LOG_WARNING, "MQTT: " + std::to_string(dropped) + " messages dropped while the broker was away (" +
                                 std::to_string(p->Dropped()) + " in all)");
}

void TMqttPublisher::OnDisconnect(struct mosquitto*, void* self, int rc) {
  auto* p = static_cast<TMqttPublisher*>(self);
  {
    std::lock_guard<std::mutex> guard(p->lock_);
    p->connected_ = false;
    // While stopping, a disconnect is expected and not logged.
    if (p->stopping_) return;
  }
  p->log_(ZYM_LOG_WARNING, "MQTT connection to " + p->options_.Url + " lost (" + mosquitto_strerror(rc) +
                               "); reconnecting with back-off");
}

void TMqttPublisher::OnLog(struct mosquitto*, void* self, int level, const char* text) {
  // Only error lines are logged, and the same text twice in a row only once until the next
  // connection.
  if (level != MOSQ_LOG_ERR) return;
  auto* p = static_cast<TMqttPublisher*>(self);
  {
    std::lock_guard<std::mutex> guard(p->lock_);
    if (p->toldError_ == text) return;
    p->toldError_ = text;
  }
  std::string line = "MQTT broker " + p->options_.Url + ": " + text;
  // A certificate error with verification on gets the options that resolve it.
  if (p->options_.Tls && !p->options_.Insecure && std::string_view(text).find("certificate") != std::string_view::npos)
    line += "; nothing is published to a broker whose certificate does not verify: --mqtt-ca FILE names the CA "
            "that signed it, --mqtt-insecure publishes without the check";
  p->log_(ZYM_LOG_WARNING, line);
}

void TMqttPublisher::OnPublish(struct mosquitto*, void* self, int) {
  auto* p = static_cast<TMqttPublisher*>(self);
  {
    std::lock_guard<std::mutex> guard(p->lock_);
    // The check keeps the count from going below zero when an acknowledgement arrives after
    // OnConnect has reset it.
    if (p->inFlight_ > 0) --p->inFlight_;
  }
  p->wake_.notify_all();
}

void TMqttPublisher::Stop(std::chrono::milliseconds grace) {
  if (!client_) return;
  {
    std::unique_lock<std::mutex> lock(lock_);
    // Waits up to grace for the queue and the due topics to be sent and acknowledged, and returns
    // at once when not connected. The destructor passes 0, so it does not wait.
    wake_.wait_for(lock, grace, [this] { return !connected_ || (queue_.empty() && retainedDue_ == 0 && inFlight_ == 0); });
    stopping_ = true;
  }
  wake_.notify_all();
  if (sender_.joinable()) sender_.join();
  // Disconnecting before stopping the loop without force lets the library's thread finish on its
  // own.
  mosquitto_disconnect(client_);
  if (loopStarted_) mosquitto_loop_stop(client_, false);
  mosquitto_destroy(client_);
  // With client_ null, a later Stop, as from the destructor, returns at once.
  client_ = nullptr;
}

}  // namespace plughost

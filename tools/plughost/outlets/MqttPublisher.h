#pragma once
// Publishes to an MQTT broker through libmosquitto. The port threads hand
// messages over and go on at once: messages wait in a bounded queue (the
// oldest dropped, with a counted warning, when it is full) and one sender
// thread of this class passes them to the library, a few at a time, while
// the broker is connected. The library's own thread does the network and
// reconnects with back-off. Retained messages (a point's latest state) are
// kept per topic, only the latest of each, and sent again whenever the
// connection is made again, so a broker that restarted without them has
// them back.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "setup/OutletOptions.h"

struct mosquitto;

namespace plughost {

class TMqttPublisher {
 public:
  using TLog = std::function<void(int kind, const std::string& text)>;

  TMqttPublisher(TMqttOptions options, std::optional<std::string> password, TLog log);
  ~TMqttPublisher();
  TMqttPublisher(const TMqttPublisher&) = delete;
  TMqttPublisher& operator=(const TMqttPublisher&) = delete;

  // Sets the client up and begins to connect (the broker may come later);
  // false with error when the setup itself fails (a CA file that is not there).
  bool Start(std::string& error);
  // Any thread; never waits for the broker.
  void Publish(const std::string& topic, const std::string& payload);
  void Retain(const std::string& topic, const std::string& payload);
  // Sends what waits while the broker takes it, for at most the grace time,
  // then disconnects.
  void Stop(std::chrono::milliseconds grace);

  uint64_t Dropped() const;

 private:
  struct TMessage {
    std::string Topic, Payload;
  };
  struct TRetained {
    std::string Payload;
    bool Due = false;  // not yet sent since it changed or the connection came back
  };
  static void OnConnect(struct mosquitto*, void* self, int rc);
  static void OnDisconnect(struct mosquitto*, void* self, int rc);
  static void OnPublish(struct mosquitto*, void* self, int mid);
  // The library's errors (OpenSSL's reason for a TLS handshake that failed,
  // such as a broker certificate that does not verify), each told once
  // until the next connection.
  static void OnLog(struct mosquitto*, void* self, int level, const char* text);
  bool Connect();
  void Send();
  bool Ready() const;  // under lock_: a message may go now
  bool NextMessage(TMessage& message, bool& retain);  // under lock_

  const TMqttOptions options_;
  const std::optional<std::string> password_;
  const TLog log_;
  struct mosquitto* client_ = nullptr;

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<TMessage> queue_;
  std::map<std::string, TRetained> retained_;
  size_t retainedDue_ = 0;
  bool connected_ = false;
  uint64_t connections_ = 0;  // connections made so far: tells a lost one from its successor
  bool everConnected_ = false;
  bool stopping_ = false;
  bool loopStarted_ = false;
  size_t inFlight_ = 0;
  uint64_t dropped_ = 0;       // in all
  uint64_t droppedSince_ = 0;  // since the last warning about them
  std::string toldError_;      // the library's error told last, since the last connection
  std::thread sender_;
};

}  // namespace plughost

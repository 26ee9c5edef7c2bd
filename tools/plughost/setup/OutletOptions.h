#pragma once
// The flags of what plughost hands on besides its printed output: an MQTT
// broker, the HTTP server of the live page and /metrics, and the interval of
// the statistics messages.
#include <cstdint>
#include <optional>
#include <string>

namespace plughost {

struct TMqttOptions {
  bool On = false;           // --mqtt given
  std::string Url;           // as given, for messages
  std::string Host;
  uint16_t Port = 1883;
  bool Tls = false;          // mqtts://
  std::string CaFile;        // --mqtt-ca
  bool Insecure = false;     // --mqtt-insecure: take a broker certificate that does not verify
  std::string Topic = "dnp3";
  int Qos = 1;
  std::string ClientId;      // empty: plughost-HOSTNAME-PID
  std::string User;
  std::string PasswordFile;  // else PLUGHOST_MQTT_PASSWORD, else none
  size_t Queue = 10000;      // messages that wait while the broker is away
};

struct THttpOptions {
  bool On = false;
  std::string Address = "127.0.0.1";  // loopback unless given
  uint16_t Port = 0;
  // Live pages open at once: each holds a server thread while it is open,
  // and the threads beyond them serve the page itself, /metrics and /sources.
  size_t MaxEventStreams = 24;
};

struct TOutletOptions {
  TMqttOptions Mqtt;
  THttpOptions Http;
  double StatsInterval = 60;  // seconds between the stats messages
  bool Any() const { return Mqtt.On || Http.On; }
};

// Whether the flag is one of these and takes a value.
bool IsOutletFlagWithValue(const std::string& flag);
// Parses one of the flags above; error is set when its value is wrong.
void ParseOutletFlag(const std::string& flag, const std::string& value, TOutletOptions& options, std::string& error);

// mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (ports 1883 and 8883 by default).
bool ParseMqttUrl(const std::string& url, TMqttOptions& mqtt, std::string& error);
// PORT (on loopback) or ADDR:PORT; [V6ADDR]:PORT.
bool ParseHttpAddress(const std::string& text, THttpOptions& http, std::string& error);

// The broker's password: the first line of the file, else the environment's
// PLUGHOST_MQTT_PASSWORD, else none. False with error when the file cannot
// be read.
bool MqttPassword(const TMqttOptions& mqtt, std::optional<std::string>& password, std::string& error);

}  // namespace plughost

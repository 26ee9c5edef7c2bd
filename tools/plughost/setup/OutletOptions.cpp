/*
 * Turns the values of the MQTT, HTTP and stats-interval flags into TOutletOptions. ParseOutletFlag
 * dispatches on the flag name. It either fills a field directly or goes through ParseMqttUrl or
 * ParseHttpAddress, and it reports a bad value only by setting the shared error string, which the
 * caller has to check. Whole and SplitHostPort are the number and host:port readers behind these.
 * MqttPassword stands apart: it resolves the broker password from finished options, preferring the
 * file over the environment.
 */
#include "setup/OutletOptions.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "setup/FileText.h"

namespace plughost {

namespace {

// IsOutletFlagWithValue scans this list linearly, so a value-taking flag handled in
// ParseOutletFlag is only recognised if it is also listed here.
constexpr const char* kFlagsWithValue[] = {"--mqtt",      "--mqtt-topic",         "--mqtt-qos",   "--mqtt-client-id",
                                           "--mqtt-user", "--mqtt-password-file", "--mqtt-queue", "--mqtt-ca",
                                           "--http",      "--stats-interval"};

// Accepts only a full unsigned decimal in [low, high]. from_chars refuses a sign or a leading
// blank, and ptr != end refuses trailing text, so "8080" passes while "8080x", "" and "-1" fail.
std::optional<uint64_t> Whole(const std::string& text, uint64_t low, uint64_t high) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
  return value;
}

// HOST:PORT or HOST alone (defaultPort), [V6]:PORT too.
bool SplitHostPort(const std::string& text, std::string& host, uint16_t& port, std::optional<uint16_t> defaultPort) {
  // The port colon is the last colon after any closing bracket. So "[::1]:8080" gives host ::1 and
  // port 8080, while in "[::1]" the only colons sit inside the brackets and no port is taken.
  const size_t bracket = text.rfind(']');
  const size_t colon = text.rfind(':');
  const bool hasPort = colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
  host = hasPort ? text.substr(0, colon) : text;
  // Brackets are stripped only around a non-empty body, so "[]" stays as it is.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // Without a port, a missing default fails before the host is even checked.
  if (!hasPort) {
    if (!defaultPort) return false;
    port = *defaultPort;
    return !host.empty();
  }
  const auto n = Whole(text.substr(colon + 1), 1, 65535);
  if (!n) return false;
  port = static_cast<uint16_t>(*n);
  return !host.empty();
}

}  // namespace

bool IsOutletFlagWithValue(const std::string& flag) {
  for (const char* f : kFlagsWithValue)
    if (flag == f) return true;
  return false;
}

bool ParseMqttUrl(const std::string& url, TMqttOptions& mqtt, std::string& error) {
  const bool tls = url.rfind("mqtts://", 0) == 0;
  if (!tls && url.rfind("mqtt://", 0) != 0) {
    error = "--mqtt " + url + ": expected mqtt://HOST[:PORT] or mqtts://HOST[:PORT], for example --mqtt mqtt://localhost:1883";
    return false;
  }
  std::string rest = url.substr(tls ? 8 : 7);
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (!SplitHostPort(rest, mqtt.Host, mqtt.Port, tls ? 8883 : 1883)) {
    error = "--mqtt " + url + ": expected a host and a port from 1 to 65535, for example mqtt://localhost:1883";
    return false;
  }
  mqtt.On = true;
  mqtt.Url = url;
  mqtt.Tls = tls;
  return true;
}

bool ParseHttpAddress(const std::string& text, THttpOptions& http, std::string& error) {
  std::string host = "127.0.0.1";
  uint16_t port = 0;
  if (const auto n = Whole(text, 1, 65535)) {
    port = static_cast<uint16_t>(*n);
  } else if (!SplitHostPort(text, host, port, std::nullopt)) {
    error = "--http " + text + ": expected PORT or ADDRESS:PORT, for example --http 8080 (loopback) or --http 0.0.0.0:8080";
    return false;
  }
  http.On = true;
  http.Address = host;
  http.Port = port;
  return true;
}

// A flag that none of the branches handles leaves both the options and error untouched.
void ParseOutletFlag(const std::string& flag, const std::string& value, TOutletOptions& o, std::string& error) {
  if (flag == "--mqtt") {
    ParseMqttUrl(value, o.Mqtt, error);
  } else if (flag == "--mqtt-topic") {
    if (value.empty() || value.find_first_of("#+") != std::string::npos)
      error = "--mqtt-topic " + value + ": expected a topic prefix without the wildcards # and +";
    // Trailing slashes are trimmed but a lone "/" is kept, so "dnp3//" becomes "dnp3".
    o.Mqtt.Topic = value;
    while (o.Mqtt.Topic.size() > 1 && o.Mqtt.Topic.back() == '/') o.Mqtt.Topic.pop_back();
  } else if (flag == "--mqtt-qos") {
    const auto n = Whole(value, 0, 2);
    if (!n) error = "--mqtt-qos " + value + ": expected 0, 1 or 2";
    else o.Mqtt.Qos = static_cast<int>(*n);
  } else if (flag == "--mqtt-client-id") {
    o.Mqtt.ClientId = value;
  } else if (flag == "--mqtt-user") {
    o.Mqtt.User = value;
  } else if (flag == "--mqtt-password-file") {
    o.Mqtt.PasswordFile = value;
  } else if (flag == "--mqtt-ca") {
    o.Mqtt.CaFile = value;
  } else if (flag == "--mqtt-queue") {
    const auto n = Whole(value, 1, 100000000);
    if (!n) error = "--mqtt-queue " + value + ": expected a whole number of messages from 1 to 100000000";
    else o.Mqtt.Queue = static_cast<size_t>(*n);
  } else if (flag == "--http") {
    ParseHttpAddress(value, o.Http, error);
  } else if (flag == "--stats-interval") {
    char* end = nullptr;
    // strtod must consume the whole text, and isfinite rules out inf and nan. So "10" and "0.5"
    // pass while "10s", "inf" and "0" fail; the upper limit is one million seconds.
    const double seconds = std::strtod(value.c_str(), &end);
    if (value.empty() || end != value.c_str() + value.size() || !std::isfinite(seconds) || seconds <= 0 || seconds > 1e6)
      error = "--stats-interval " + value + ": expected a number of seconds above 0, for example --stats-interval 10";
    else o.StatsInterval = seconds;
  }
}

bool MqttPassword(const TMqttOptions& mqtt, std::optional<std::string>& password, std::string& error) {
  // Cleared first so that a password from an earlier call never survives into this result.
  password.reset();
  if (!mqtt.PasswordFile.empty()) {
    std::string text;
    if (!ReadFileText(mqtt.PasswordFile, text, error)) {
      error = "cannot read the MQTT password file " + mqtt.PasswordFile + ": " + error;
      return false;
    }
    // Only the first line counts, cut at CR or LF, so a file holding "secret\r\n" yields "secret".
    // An empty file yields an empty but present password.
    password = text.substr(0, text.find_first_of("\r\n"));
    return true;
  }
  // The environment is read only when no file is named. With neither, password stays empty and the
  // call still succeeds.
  if (const char* env = std::getenv("PLUGHOST_MQTT_PASSWORD")) password = env;
  return true;
}

}  // namespace plughost

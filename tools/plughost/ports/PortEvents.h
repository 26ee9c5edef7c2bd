#pragma once
// What the ports on the event loop tell their owner. Each port calls these on
// its own loop thread: one port's calls never overlap, several ports' calls may.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace plughost {

class TPortEvents {
 public:
  virtual ~TPortEvents() = default;
  // Asked before each read: false holds the port back; the owner then calls
  // resume once the port may read again.
  virtual bool ReadAllowed(std::function<void()> resume) = 0;
  // Octets that arrived on data source id, now or at a recorded time.
  virtual void OnOctets(uint32_t id, const uint8_t* data, size_t size) = 0;
  // Octets that go out on data source id now, in the order they are written.
  virtual void OnSent(uint32_t id, const uint8_t* data, size_t size) = 0;
  virtual void OnOctetsAt(uint32_t id, const uint8_t* data, size_t size,
                          std::chrono::system_clock::time_point received) = 0;
  // A stream port is open again after it had closed; called before it reads
  // from the new connection.
  virtual void OnReopened(uint32_t id) = 0;
  // A stream port closed; it is opened again with back-off.
  virtual void OnClosed(uint32_t id) = 0;
  // A replay delivered its last octets; error is set when its file ended early.
  virtual void OnReplayEnd(uint32_t id, const std::string& error) = 0;
  virtual void OnPortLog(int kind, const std::string& text) = 0;
};

}  // namespace plughost

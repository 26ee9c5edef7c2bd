#pragma once
// What plughost hands on besides its printed output: packets and points to
// an MQTT broker, the live page and /metrics over HTTP, the statistics
// every --stats-interval. The host feeds it the packets as it prints them
// and asks it for nothing; it reads the statistics through the function
// the host gives it. Without --mqtt and --http there is none, and the host's
// delivery path checks one pointer.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output/Packet.h"
#include "ports/Stats.h"
#include "setup/OutletOptions.h"

namespace plughost {

struct TOutletSetup {
  TOutletOptions Options;
  std::vector<std::string> SourceNames;  // data source 1 first
  std::function<std::vector<TSourceStats>()> Stats;  // any thread
  std::function<void(int kind, const std::string& text)> Log;  // any thread
};

class TOutlets {
 public:
  virtual ~TOutlets() = default;
  // From the port threads: the packets of one delivery, as printed.
  virtual void OnPackets(const std::vector<TPacket>& packets) = 0;
  // Sends the last statistics and what still waits (briefly), then ends.
  virtual void Stop() = 0;
};

// Starts what the options ask for; null without error when they ask for
// nothing, null with error when it cannot start (or this build has none).
std::unique_ptr<TOutlets> StartOutlets(TOutletSetup setup, std::string& error);

}  // namespace plughost

#pragma once
// The latest state of every point of every data source, as the live page
// shows it: each point's JSON with the number of the change that wrote it,
// so a reader asks for what changed since the last change it saw.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace plughost {

class TLivePoints {
 public:
  explicit TLivePoints(size_t sources) : sources_(sources) {}

  // Any thread. source counts from 1; others are ignored.
  void Update(uint32_t source, const std::string& name, const std::string& json);
  // The points of the source changed after change number since (0: all),
  // sorted by name, and the number of the latest change.
  std::vector<std::pair<std::string, std::string>> Since(uint32_t source, uint64_t since, uint64_t& latest) const;

 private:
  struct TPoint {
    std::string Json;
    uint64_t Change = 0;
  };
  mutable std::mutex lock_;
  uint64_t changes_ = 0;
  std::vector<std::map<std::string, TPoint>> sources_;
};

}  // namespace plughost

/*
 * Keeps, for each source, a map from point name to its latest JSON and the number of the change
 * that last wrote it. changes_ counts changes across all sources under one lock, so a reader can
 * keep one number per stream.
 */
#include "outlets/LivePoints.h"

namespace plughost {

void TLivePoints::Update(uint32_t source, const std::string& name, const std::string& json) {
  std::lock_guard<std::mutex> guard(lock_);
  if (source == 0 || source > sources_.size()) return;
  TPoint& point = sources_[source - 1][name];
  // An equal value keeps its old number, so readers are not told again. A new point has Change 0
  // and always takes a number.
  if (point.Change && point.Json == json) return;
  point.Json = json;
  point.Change = ++changes_;
}

std::vector<std::pair<std::string, std::string>> TLivePoints::Since(uint32_t source, uint64_t since,
                                                                    uint64_t& latest) const {
  std::vector<std::pair<std::string, std::string>> changed;
  std::lock_guard<std::mutex> guard(lock_);
  // latest is set even for a source out of range.
  latest = changes_;
  if (source == 0 || source > sources_.size()) return changed;
  for (const auto& [name, point] : sources_[source - 1])
    if (point.Change > since) changed.emplace_back(name, point.Json);
  return changed;
}

}  // namespace plughost

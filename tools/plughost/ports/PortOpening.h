#pragma once
// The stream ports being opened at start-up, which the main thread waits for:
// each opening reports from its loop thread, and a stop (a signal) ends the
// wait at once. Any thread.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plughost {

class TPortOpening {
 public:
  // Ports 0..count-1 may open.
  void Expect(size_t count);
  void Begin();
  // Port index has opened (error empty) or failed.
  void Finish(size_t index, const std::string& error);
  // A stop came: the wait ends, now or when it begins.
  void Stop();
  // Waits until every opening begun has finished, up to end when there is
  // one: each port's error (empty when it opened, or when it never began),
  // or nothing when a stop came or the end passed first.
  std::optional<std::vector<std::string>> Await(std::optional<std::chrono::steady_clock::time_point> end);

 private:
  std::mutex lock_;
  std::condition_variable done_;
  size_t pending_ = 0;
  bool stopAsked_ = false;
  std::vector<std::string> errors_;  // per port, empty when it opened
};

}  // namespace plughost

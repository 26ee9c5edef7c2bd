#pragma once
// The links' keep-alive of one data source, shared by the receive path
// (which hears frames) and the queue (which asks quiet links and reports
// silent ones): the pure watch behind a lock of its own, taken last.
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "dnp3/link/LinkKeepAlive.h"

namespace zym {

class TKeepAliveWatch {
 public:
  // Watches each (address, response timeout) from now on, and no other.
  template <class Links>
  void Watch(const Links& links, uint64_t now) {
    std::lock_guard<std::mutex> guard(lock_);
    watch_.Clear();
    for (const auto& [address, timeoutMs] : links) watch_.Track(address, timeoutMs, now);
  }
  void Reset(uint64_t now) {
    std::lock_guard<std::mutex> guard(lock_);
    watch_.Reset(now);
  }
  std::optional<uint64_t> Heard(uint16_t address, uint64_t now) {
    std::lock_guard<std::mutex> guard(lock_);
    return watch_.Heard(address, now);
  }
  // What to do now, valid until the next call (on the queue's thread only);
  // `next`: the tick at which there is something to do next.
  const std::vector<TKeepAliveAction>& Due(uint64_t now, uint32_t periodMs, uint64_t& next) {
    std::lock_guard<std::mutex> guard(lock_);
    next = watch_.Due(now, periodMs, actions_);
    return actions_;
  }

 private:
  std::mutex lock_;
  TLinkKeepAlive watch_;
  std::vector<TKeepAliveAction> actions_;  // storage kept
};

}  // namespace zym

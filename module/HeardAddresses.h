#pragma once
// The outstation addresses a data source heard frames from since its port
// opened: when one it polls stays silent while others answer, its Address
// is most likely wrong, and the timeout says who did answer. Filled on the
// delivering thread, read on the queue's; a few slots, no lock.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstddef>
#include <string>

namespace zym {

class THeardAddresses {
 public:
  static constexpr size_t kSlots = 8;  // more addresses than that are not told

  void Heard(uint16_t address) {
    const uint32_t value = address + 1u;
    for (auto& slot : slots_) {
      uint32_t seen = slot.load(std::memory_order_relaxed);
      if (seen == value) return;
      if (seen == 0 && slot.compare_exchange_strong(seen, value, std::memory_order_relaxed)) return;
      if (seen == value) return;
    }
  }
  void Clear() {
    for (auto& slot : slots_) slot.store(0, std::memory_order_relaxed);
  }
  // "; since the port opened only 11 and 12 answered" when frames came,
  // but none from `address`; empty otherwise.
  std::string OthersThan(uint16_t address) const {
    std::array<uint32_t, kSlots> heard{};
    size_t count = 0;
    for (const auto& slot : slots_) {
      const uint32_t value = slot.load(std::memory_order_relaxed);
      if (value == address + 1u) return {};
      if (value != 0) heard[count++] = value - 1;
    }
    if (count == 0) return {};
    std::string list = "; since the port opened only ";
    for (size_t i = 0; i < count; ++i) {
      if (i > 0) list += i + 1 == count ? " and " : ", ";
      list += std::to_string(heard[i]);
    }
    return list + " answered";
  }

 private:
  std::array<std::atomic<uint32_t>, kSlots> slots_{};
};

}  // namespace zym

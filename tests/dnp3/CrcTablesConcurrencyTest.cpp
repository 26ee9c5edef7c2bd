#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dnp3/link/CrcUtils.h"

namespace zym {
namespace {

// Every thread starts on a model whose table nobody has built yet, so table
// building races with readers of the same slot.
TEST(CrcTables, FirstUseFromManyThreadsGivesCompleteTables) {
  constexpr int kThreads = 8;
  std::atomic<bool> go{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      for (int model = 0; model < kCrcModelCount; ++model) {
        const TCRCDesc& d = CrcModels[model];
        if (!d.Check) continue;
        const auto* input = reinterpret_cast<const uint8_t*>(kCrcCheckInput.data());
        if (CalcCrc(model, input, kCrcCheckInput.size()) != *d.Check) ++wrong;
      }
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace zym

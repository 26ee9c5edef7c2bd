// Throughput of the DNP3 CRC over link-frame-sized blocks and over long
// buffers, and of building a whole READ frame.
#include <benchmark/benchmark.h>

#include <numeric>
#include <vector>

#include "dnp3/CrcUtils.h"
#include "dnp3/LinkFrame.h"

namespace {

void BM_DnpCrc(benchmark::State& state) {
  std::vector<uint8_t> data(static_cast<size_t>(state.range(0)));
  std::iota(data.begin(), data.end(), uint8_t{0});
  for (auto _ : state) benchmark::DoNotOptimize(zym::DnpCrc(data.data(), data.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DnpCrc)->Arg(8)->Arg(16)->Arg(4096)->Arg(1 << 20);

void BM_Crc32(benchmark::State& state) {
  std::vector<uint8_t> data(static_cast<size_t>(state.range(0)));
  std::iota(data.begin(), data.end(), uint8_t{0});
  for (auto _ : state) benchmark::DoNotOptimize(zym::CalcCrc(34, data.data(), data.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(4096);

void BM_MakeLinkFrame(benchmark::State& state) {
  std::vector<uint8_t> user(static_cast<size_t>(state.range(0)));
  std::iota(user.begin(), user.end(), uint8_t{0});
  for (auto _ : state) benchmark::DoNotOptimize(zym::MakeLinkFrame(zym::kCtrlUnconfirmedData, 2, 1, user));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MakeLinkFrame)->Arg(6)->Arg(250);

}  // namespace

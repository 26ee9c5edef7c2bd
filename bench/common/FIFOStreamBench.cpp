// The data path appends each block the host hands in and drops what the frame
// parser consumed; both must stay cheap at the sizes of a DNP3 data source.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/zymFIFOStream.h"

namespace {

// Append one block, consume it from the front: the steady state of parsing.
void AppendThenConsume(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  zym::TFIFOStream fifo(2048, 64, true);
  std::vector<uint8_t> bytes(static_cast<size_t>(block), 0x05);
  std::vector<uint8_t> backlog(1024, 0x64);
  fifo.Write(backlog.data(), 1024);  // the parser keeps up to 1024 unparsed bytes
  for (auto _ : state) {
    fifo.Write(bytes.data(), block);
    fifo.Drop(block);
  }
  state.SetBytesProcessed(state.iterations() * block);
}
BENCHMARK(AppendThenConsume)->Arg(16)->Arg(292)->Arg(1024);

// Appends into a full buffer, so every append drops the oldest bytes first.
void AppendIntoFullBuffer(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  zym::TFIFOStream fifo(2048, 64, true);
  std::vector<uint8_t> bytes(static_cast<size_t>(block), 0x05);
  for (auto _ : state) fifo.Write(bytes.data(), block);
  state.SetBytesProcessed(state.iterations() * block);
}
BENCHMARK(AppendIntoFullBuffer)->Arg(16)->Arg(292)->Arg(1024);

}  // namespace

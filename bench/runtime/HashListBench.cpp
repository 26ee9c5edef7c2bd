// Look-up cost of the text-to-wide-text dictionary, for the sizes of the
// language tables (hundreds to tens of thousands of texts).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/zymHashList.h"

namespace {

std::vector<std::string> Keys(int n) {
  std::vector<std::string> keys;
  keys.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) keys.push_back("TfrmOption.lblParam" + std::to_string(i) + ".Caption");
  return keys;
}

// Arguments: number of keys, and 1 when keys are compared ignoring case.
void BM_HashListGet(benchmark::State& state) {
  const auto keys = Keys(static_cast<int>(state.range(0)));
  zym::TzymStringWideStringHashList list;
  list.CaseSensitive = state.range(1) == 0;
  for (const auto& k : keys) list.Put(k, u"translated text");
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(list.Get(keys[i]));
    if (++i == keys.size()) i = 0;
  }
  state.counters["depth"] = list.Shape().Depth;
}
BENCHMARK(BM_HashListGet)->Args({100, 0})->Args({10000, 0})->Args({100000, 0})->Args({10000, 1});

void BM_HashListPut(benchmark::State& state) {
  const auto keys = Keys(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    zym::TzymStringWideStringHashList list;
    for (const auto& k : keys) list.Put(k, u"translated text");
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashListPut)->Arg(10000);

}  // namespace

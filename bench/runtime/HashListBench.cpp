// Look-up cost of the text-to-wide-text dictionary, for the sizes of the
// language tables (hundreds to tens of thousands of texts), beside a
// std::unordered_map with the same keys, hashed and compared the same way
// (ignoring case unless asked otherwise).
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <xxhash.h>

#include "common/zymHashList.h"
#include "platform/AnsiText.h"

namespace {

std::vector<std::string> Keys(int n) {
  std::vector<std::string> keys;
  keys.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) keys.push_back("TfrmOption.lblParam" + std::to_string(i) + ".Caption");
  return keys;
}

// The plain alternative. Ignoring case, keys are lower-cased in a buffer of
// the caller's before hashing, as the dictionary does.
class PlainMap {
 public:
  explicit PlainMap(bool caseSensitive) : caseSensitive_(caseSensitive) {}
  void Put(std::string_view key, std::u16string_view text) { map_.insert_or_assign(Stored(key), std::u16string(text)); }
  const std::u16string& Get(std::string_view key) {
    auto it = map_.find(Stored(key));
    return it == map_.end() ? empty_ : it->second;
  }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return XXH32(s.data(), s.size(), 0); }
  };
  const std::string& Stored(std::string_view key) {
    buffer_.assign(key);
    if (!caseSensitive_)
      for (char& c : buffer_) c = zym::AnsiLowerChar(c);
    return buffer_;
  }
  bool caseSensitive_;
  std::string buffer_;
  std::u16string empty_;
  std::unordered_map<std::string, std::u16string, Hash, std::equal_to<>> map_;
};

// Arguments: number of keys, and 1 when keys are compared with their case.
template <class List>
void Get(benchmark::State& state, List& list) {
  const auto keys = Keys(static_cast<int>(state.range(0)));
  for (const auto& k : keys) list.Put(k, u"translated text");
  size_t i = 0;
  for (auto _ : state) {
    const std::u16string& text = list.Get(keys[i]);
    benchmark::DoNotOptimize(text.data());
    if (++i == keys.size()) i = 0;
  }
}

void BM_HashListGet(benchmark::State& state) {
  zym::TzymStringWideStringHashList list;
  list.CaseSensitive = state.range(1) != 0;
  Get(state, list);
  state.counters["depth"] = list.Shape().Depth;
}
void BM_UnorderedMapGet(benchmark::State& state) {
  PlainMap map(state.range(1) != 0);
  Get(state, map);
}
BENCHMARK(BM_HashListGet)->Args({100, 0})->Args({10000, 0})->Args({100000, 0})->Args({10000, 1});
BENCHMARK(BM_UnorderedMapGet)->Args({100, 0})->Args({10000, 0})->Args({100000, 0})->Args({10000, 1});

// Filling a table, then replacing every value once.
template <class List>
void PutThenReplace(benchmark::State& state, List& list) {
  const auto keys = Keys(static_cast<int>(state.range(0)));
  for (const auto& k : keys) list.Put(k, u"translated text");
  for (const auto& k : keys) list.Put(k, u"another translated text");
}

void BM_HashListPut(benchmark::State& state) {
  for (auto _ : state) {
    zym::TzymStringWideStringHashList list;
    list.CaseSensitive = false;
    PutThenReplace(state, list);
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
void BM_UnorderedMapPut(benchmark::State& state) {
  for (auto _ : state) {
    PlainMap map(false);
    PutThenReplace(state, map);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_HashListPut)->Arg(10000);
BENCHMARK(BM_UnorderedMapPut)->Arg(10000);

}  // namespace

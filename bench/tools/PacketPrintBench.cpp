// The printed forms of one decoded packet, as plughost prints every packet:
// the header values and 50 analog points (the _STATE octet, six flags, the
// value and its time), appended to one kept buffer. Counters: s_per_value,
// octets_per_packet and allocs_per_packet (heap allocations while printing,
// once the buffer has room), for each format; "accented" names one point in
// every ten with a letter outside ASCII, as a request's Names may.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {
std::atomic<uint64_t> gAllocations{0};
}  // namespace

// Counted, then taken from malloc; GCC takes the free of such a block for a
// mismatch once it sees both ends.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

#include "output/Packet.h"
#include "plugin/HostList.h"

namespace {

using namespace plughost;

zymVARIANT Of(uint16_t vt) {
  zymVARIANT v{};
  v.vt = vt;
  return v;
}

void AddPoint(THostList& list, const std::string& base, int i) {
  static const char* const kFlags[] = {"_ONLINE", "_RESTART", "_COMM_LOST", "_REMOTE_FORCED_DATA",
                                       "_LOCAL_FORCED_DATA", "_CHATTER_FILTER"};
  zymVARIANT state = Of(ZYM_VT_UI1);
  state.u.bVal = 0x01;
  list.Append((base + "_STATE").c_str(), &state);
  for (int bit = 0; bit < 6; ++bit) {
    zymVARIANT flag = Of(ZYM_VT_BOOL);
    flag.u.boolVal = bit == 0 ? -1 : 0;
    list.Append((base + kFlags[bit]).c_str(), &flag);
  }
  zymVARIANT value = Of(ZYM_VT_R8);
  value.u.dblVal = static_cast<double>(static_cast<float>(0.014252014 * (i + 1)));
  list.Append(base.c_str(), &value);
  zymVARIANT time = Of(ZYM_VT_DATE);
  time.u.date = 46000.25 + i / 86400.0;
  list.Append((base + "_TIME").c_str(), &time);
}

void AddNumber(THostList& list, const char* name, uint16_t vt, double value) {
  zymVARIANT v = Of(vt);
  if (vt == ZYM_VT_DATE) v.u.date = value;
  else v.u.ulVal = static_cast<uint32_t>(value);  // the low octets hold the narrower kinds
  list.Append(name, &v);
}

void FillPacket(THostList& list, bool accented) {
  AddNumber(list, "DATE_TIME_STAMP", ZYM_VT_DATE, 46000.5);
  AddNumber(list, "DATA_SOURCE_ID", ZYM_VT_UI4, 1);
  list.Append("DATA_SOURCE_FULL_NAME", &TValue::Text("tcp 127.0.0.1:20000").Raw());
  list.Append("DATA_SOURCE_NAME", &TValue::Text("meter-1").Raw());
  AddNumber(list, "SOURCE_ADDRESS", ZYM_VT_UI2, 1);
  AddNumber(list, "TARGET_ADDRESS", ZYM_VT_UI2, 10);
  list.Append("MEMORY", &TValue::Text("1E05").Raw());
  AddNumber(list, "MEMORY_ADDRESS", ZYM_VT_UI4, 0);
  AddNumber(list, "IIN1", ZYM_VT_UI1, 0x90);
  AddNumber(list, "IIN2", ZYM_VT_UI1, 0);
  for (int i = 0; i < 50; ++i)
    AddPoint(list, accented && i % 10 == 0 ? "TEMP\xC9RATURE" + std::to_string(i) : "AI" + std::to_string(i), i);
}

void PrintPacket(benchmark::State& state, TFormat format, bool accented) {
  THostList list;
  FillPacket(list, accented);
  const TPacket packet{1, std::chrono::system_clock::time_point(std::chrono::milliseconds(1765000000123)), &list, 0,
                       list.Count()};
  const TPrintChoice choice{format, false};
  std::string out;
  uint64_t number = 0;
  AppendPacket(out, choice, packet, ++number);  // the buffer's room
  const uint64_t allocationsBefore = gAllocations.load();
  for (auto _ : state) {
    out.clear();
    AppendPacket(out, choice, packet, ++number);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["s_per_value"] = benchmark::Counter(
      list.Count(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["octets_per_packet"] = static_cast<double>(out.size());
  state.counters["allocs_per_packet"] =
      static_cast<double>(gAllocations.load() - allocationsBefore) / static_cast<double>(state.iterations());
}

BENCHMARK_CAPTURE(PrintPacket, jsonl, TFormat::Jsonl, false);
BENCHMARK_CAPTURE(PrintPacket, csv, TFormat::Csv, false);
BENCHMARK_CAPTURE(PrintPacket, table, TFormat::Table, false);
BENCHMARK_CAPTURE(PrintPacket, jsonl_accented, TFormat::Jsonl, true);
BENCHMARK_CAPTURE(PrintPacket, csv_accented, TFormat::Csv, true);

}  // namespace

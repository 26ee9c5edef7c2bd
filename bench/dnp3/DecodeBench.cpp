// The decode and naming step of the receive path: one single-frame
// response fragment into named values of a packet list, counted in points
// per second. The standard values are the core's own, as the runtime adds
// them; the list is emptied after each fragment, as delivery does.
#include <benchmark/benchmark.h>

#include <vector>

#include "dnp3/app/ResponseDecoder.h"
#include "plugins/zymParsedData.h"

namespace {

using TOctets = std::vector<uint8_t>;

void AppendRange(TOctets& f, uint8_t group, uint8_t variation, uint8_t count) {
  f.insert(f.end(), {group, variation, 0x00, 0x00, static_cast<uint8_t>(count - 1)});
}

// 48 analog inputs 30.1: what one link frame holds.
TOctets AnalogFragment(int& points) {
  TOctets f = {0xC1, 0x81, 0x00, 0x00};
  AppendRange(f, 30, 1, 48);
  for (uint8_t i = 0; i < 48; ++i) f.insert(f.end(), {0x01, i, 0x10, 0x00, 0x00});
  points = 48;
  return f;
}

// 1.2, 20.1, 30.5 and 2.2 in one frame.
TOctets MixedFragment(int& points) {
  TOctets f = {0xC1, 0x81, 0x00, 0x00};
  AppendRange(f, 1, 2, 16);
  for (uint8_t i = 0; i < 16; ++i) f.push_back(i % 2 ? 0x81 : 0x01);
  AppendRange(f, 20, 1, 10);
  for (uint8_t i = 0; i < 10; ++i) f.insert(f.end(), {0x01, i, 0x01, 0x00, 0x00});
  AppendRange(f, 30, 5, 18);
  for (uint8_t i = 0; i < 18; ++i) f.insert(f.end(), {0x01, 0x00, 0x00, 0xC0, 0x3F});
  f.insert(f.end(), {0x02, 0x02, 0x17, 0x08});
  for (uint8_t i = 0; i < 8; ++i) f.insert(f.end(), {i, 0x81, 0x00, 0x5C, 0x26, 0x05, 0x00, 0x00});
  points = 16 + 10 + 18 + 8;
  return f;
}

void RunDecode(benchmark::State& state, const TOctets& fragment, int points) {
  zym::TRequestParameters request;
  request.Memory = 0x3C01;
  const std::string frameText(fragment.begin(), fragment.end());
  zym::TDecodeContext context;
  context.Request = &request;
  context.LinkSrc = 4;
  context.LinkDest = 1;
  context.SourceAddressOption = 1;
  context.StandardValues = [&frameText](zym::TzymParamsList& list) {
    return zym::AddStandardValues(&list, frameText, frameText, 1, 0, "Port 1", "Port 1", "");
  };
  zym::TParsedDataList list;
  int values = 0;
  for (auto _ : state) {
    values = zym::DecodeFragment(fragment, context, list);
    list.Clear();
  }
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["values"] = values;
}

void BM_DecodeAnalog301(benchmark::State& state) {
  int points = 0;
  const TOctets fragment = AnalogFragment(points);
  RunDecode(state, fragment, points);
}
BENCHMARK(BM_DecodeAnalog301);

void BM_DecodeMix(benchmark::State& state) {
  int points = 0;
  const TOctets fragment = MixedFragment(points);
  RunDecode(state, fragment, points);
}
BENCHMARK(BM_DecodeMix);

}  // namespace

// The DNP3 module's costs: the receive path from a delivery to packets in
// the host's Result list, the idle request queues of many data sources on
// their timers, and the memory one data source takes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/zymTimerEx.h"
#include "dnp3/config/RequestConfig.h"
#include "dnp3/link/LinkFrame.h"
#include "module/SerialPortDM.h"
#include "module/aPlugin.h"
#include "zymplatform.h"

namespace {

using namespace zym;
using Bytes = std::vector<uint8_t>;

int32_t DropSend(uint32_t, uint32_t, int32_t, int32_t, int32_t, const uint8_t*, int32_t) { return 0; }

std::unique_ptr<TaPlugin> NewModule() {
  auto module = std::make_unique<TaPlugin>(nullptr, nullptr);
  module->HostSendDataEx = &DropSend;
  module->ModuleEnabled[0] = true;
  module->ModuleEnabled[1] = true;
  return module;
}

void Put(Bytes& out, std::initializer_list<int> octets) {
  for (int b : octets) out.push_back(static_cast<uint8_t>(b));
}
void Put32(Bytes& out, uint32_t v) { Put(out, {int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)}); }

// One response frame from outstation 2 to master 1 with these objects.
Bytes Response(const Bytes& objects) {
  Bytes user = {0xC0, 0xC0, 0x81, 0x00, 0x00};
  user.insert(user.end(), objects.begin(), objects.end());
  return MakeLinkFrame(0x44, 1, 2, user);
}

// 30.1 points 0..n-1, flag and 32-bit value each.
Bytes AnalogFrame(int n, int& points) {
  Bytes objects;
  Put(objects, {0x1E, 0x01, 0x00, 0x00, n - 1});
  for (int i = 0; i < n; ++i) {
    Put(objects, {0x01});
    Put32(objects, static_cast<uint32_t>(i * 1000));
  }
  points = n;
  return Response(objects);
}

// 1.2 x 12, 20.1 x 8, 30.5 x 8, 2.2 x 4 (prefix 0x17, with time).
Bytes MixedFrame(int& points) {
  Bytes objects;
  Put(objects, {0x01, 0x02, 0x00, 0x00, 11});
  for (int i = 0; i < 12; ++i) Put(objects, {0x81});
  Put(objects, {0x14, 0x01, 0x00, 0x00, 7});
  for (int i = 0; i < 8; ++i) {
    Put(objects, {0x01});
    Put32(objects, 100000u + static_cast<uint32_t>(i));
  }
  Put(objects, {0x1E, 0x05, 0x00, 0x00, 7});
  for (int i = 0; i < 8; ++i) Put(objects, {0x01, 0x00, 0x00, 0xC0, 0x3F});
  Put(objects, {0x02, 0x02, 0x17, 4});
  for (int i = 0; i < 4; ++i) Put(objects, {i, 0x81, 0x10, 0x27, 0x00, 0x00, 0x00, 0x00});
  points = 12 + 8 + 8 + 4;
  return Response(objects);
}

// The host side of one data source: a listening request takes every frame.
struct Receiver {
  std::unique_ptr<TaPlugin> module = NewModule();
  TzymParamsList result;
  TPluginCallRec rec{};
  Receiver() {
    setenv("ZYM_REGISTRY_DIR", "/tmp/zym-bench-registry", 1);
    int32_t loaded = 0;
    module->zymPluginLoad(*module, nullptr, loaded);
    auto* port = new TSerialPortDM(module.get(), 7, "bench", "bench port");
    port->SetRequests(ParseRequestConfig(
        "<MODBUSRTUQUERY><Request><Enabled>0</Enabled><Address>0</Address><Memory>1E01</Memory></Request>"
        "</MODBUSRTUQUERY>",
        {}));
    rec.StructSize = sizeof rec;
    rec.DataSourceId = 7;
    rec.CallTypes = 0x02;
    rec.Result.Kind = dkListObject;
    rec.Result.Ptr = reinterpret_cast<uintptr_t>(&result);
  }
  // One host call: the octets in a buffer of the shared allocator, the
  // packets out, and what the Data block holds afterwards freed by the host.
  void Deliver(const Bytes& octets) {
    void* buffer = std::malloc(octets.size());
    std::memcpy(buffer, octets.data(), octets.size());
    rec.Data.Kind = dkBuffer;
    rec.Data.Ptr = reinterpret_cast<uintptr_t>(buffer);
    rec.Data.Size = static_cast<int32_t>(octets.size());
    module->ProcessDataCall(&rec);
    std::free(rec.Data.Kind == dkBuffer && rec.Data.Ptr ? reinterpret_cast<void*>(rec.Data.Ptr) : buffer);
    rec.Data = {};
    result.Clear();
  }
};

void ReceiveAnalogs(benchmark::State& state) {
  Receiver host;
  int points = 0;
  const Bytes frame = AnalogFrame(static_cast<int>(state.range(0)), points);
  for (auto _ : state) host.Deliver(frame);
  state.counters["points/s"] = benchmark::Counter(double(state.iterations()) * points, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}
BENCHMARK(ReceiveAnalogs)->Arg(1)->Arg(10)->Arg(40);

void ReceiveMixed(benchmark::State& state) {
  Receiver host;
  int points = 0;
  const Bytes frame = MixedFrame(points);
  for (auto _ : state) host.Deliver(frame);
  state.counters["points/s"] = benchmark::Counter(double(state.iterations()) * points, benchmark::Counter::kIsRate);
}
BENCHMARK(ReceiveMixed);

// ---- idle queues -------------------------------------------------------------

std::string TenPolledRequests() {
  std::string xml = "<MODBUSRTUQUERY>";
  for (int i = 0; i < 10; ++i)
    xml += "<Request><Memory>1E01</Memory><Names>A" + std::to_string(i) +
           "</Names><MethodPoll>1</MethodPoll><PollInterval>1</PollInterval><PollUnits>M</PollUnits></Request>";
  return xml + "</MODBUSRTUQUERY>";
}

// Every request sent and answered, so the queue finds nothing due for a minute.
void MakeIdle(TSerialPortDM& port) {
  port.WithRequests([](TRequestList& list) {
    for (auto& r : list) r->TimeoutRecord.Restart();
    return 0;
  });
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs this thread's message loop for one second of wall time; reports the
// share of one core it used. With queues: 1000 data sources each ticking
// every 50 ms; without: 1000 timers of 50 ms whose handler does nothing.
void IdleQueues(benchmark::State& state) {
  const bool queues = state.range(0) != 0;
  zymPeekMessage(nullptr, 0);
  auto module = NewModule();
  std::vector<std::unique_ptr<TzymTimerEx>> bare;
  const std::string xml = TenPolledRequests();
  for (int i = 0; i < 1000; ++i) {
    if (queues) {
      auto* port = new TSerialPortDM(module.get(), i, "s", "source");
      port->SetRequests(ParseRequestConfig(xml, {}));
      MakeIdle(*port);
      port->UpdateQueueTimer();
    } else {
      bare.push_back(std::make_unique<TzymTimerEx>(nullptr));
      bare.back()->SetInterval(50);
      bare.back()->SetOnTimer(TNotifyEvent([](TObject*) {}));
    }
  }
  double share = 0;
  for (auto _ : state) {
    const double cpu0 = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    zymMSG msg;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
      zymWaitMessage(10);
      while (zymPeekMessage(&msg, 1)) zymDispatchMessage(&msg);
    }
    share = (ThreadCpuSeconds() - cpu0) * 100.0;
  }
  state.counters["cpu_%_of_one_core"] = share;
}
BENCHMARK(IdleQueues)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- memory --------------------------------------------------------------------

void MemoryPerDataSource(benchmark::State& state) {
  auto module = NewModule();
  const std::string xml = TenPolledRequests();
  double perSource = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 1000; ++i) {
      auto* port = new TSerialPortDM(module.get(), i, "source " + std::to_string(i), "data source");
      port->SetRequests(ParseRequestConfig(xml, {}));
    }
    perSource = double(mallinfo2().uordblks - before) / 1000.0;
    state.PauseTiming();
    for (int i = module->ComponentCount() - 1; i >= 0; --i)
      if (auto* c = dynamic_cast<TSerialPortDM*>(module->Components(i))) delete c;
    state.ResumeTiming();
  }
  state.counters["bytes/data_source"] = perSource;
}
BENCHMARK(MemoryPerDataSource)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

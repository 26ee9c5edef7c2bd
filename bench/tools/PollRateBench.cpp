// Polls per second against the simulated outstation on loopback, one request
// in flight: plughost with the plug-in, beside a minimal client that sends
// the same READ and waits for the same response. Both run for the same time
// in the same program; compare their polls_per_s counters.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "dnp3/LinkFrame.h"
#include "dnp3/RequestBuilder.h"
#include "tests/tools/Processes.h"

namespace {

constexpr double kSeconds = 3.0;

std::string StartSimulator(e2e::TBackground& sim) {
  const std::string prefix = "listening on 127.0.0.1:";
  return sim.FirstLine().rfind(prefix, 0) == 0 ? sim.FirstLine().substr(prefix.size()) : "";
}

// The request plughost sends for the configuration below: 30.1, points 0..3.
std::vector<uint8_t> SameRequest(uint16_t seq) {
  zym::TRequestItem r;
  r.Enabled = true;
  r.SeqNo = seq;
  r.Params.Address = 10;
  r.Params.Memory = 0x1E01;
  r.Params.Qualifier = 0;
  r.Params.Start = 0;
  r.Params.End = 3;
  r.Params.Indexes = {0};
  return zym::BuildReadRequest(r, 1);
}

// The plug-in acknowledges every response frame at link level (CTRL 0x80),
// as the module does; withAck makes the raw client do the same, so the two
// exchanges carry the same frames.
void RawClient(benchmark::State& state, bool withAck) {
  e2e::TBackground sim({SIMULATOR_PATH});
  const int port = std::atoi(StartSimulator(sim).c_str());
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    state.SkipWithError("cannot connect to the simulator");
    return;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  uint64_t polls = 0;
  uint8_t buffer[4096];
  for (auto _ : state) {
    const std::vector<uint8_t> request = SameRequest(static_cast<uint16_t>(polls));
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) break;
    size_t have = 0, need = zym::kLinkHeaderSize;
    while (have < need) {
      const ssize_t n = read(fd, buffer + have, sizeof buffer - have);
      if (n <= 0) break;
      have += static_cast<size_t>(n);
      if (have >= zym::kLinkHeaderSize) need = zym::LinkFrameLength(buffer[2]);
    }
    if (withAck) {
      const zym::TLinkHeader ack = zym::MakeLinkHeader(zym::kCtrlAck, 10, 1, 0);
      if (write(fd, ack.data(), ack.size()) != static_cast<ssize_t>(ack.size())) break;
    }
    ++polls;
  }
  close(fd);
  state.counters["polls_per_s"] = benchmark::Counter(static_cast<double>(polls), benchmark::Counter::kIsRate);
  sim.Stop();
}

// Seconds plughost takes to print count packets, start and stop included;
// what it prints goes to /dev/null, so no reader's pace counts.
double PlughostSeconds(const std::string& port, const std::string& config, int count, std::string& error) {
  const auto start = std::chrono::steady_clock::now();
  const e2e::TRun run = e2e::Run({PLUGHOST_PATH, "--tcp", "127.0.0.1:" + port, "--config", config, "--count",
                                  std::to_string(count), "--log-level", "error"},
                                 60, true);
  if (run.Exit != 0) error = run.Err;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Two runs of different lengths: their difference is polling alone, without
// loading the plug-in, connecting and stopping.
void Plughost(benchmark::State& state) {
  e2e::TBackground sim({SIMULATOR_PATH});
  const std::string port = StartSimulator(sim);
  const std::string config = "/tmp/plughost-bench-" + std::to_string(getpid()) + ".xml";
  std::ofstream(config) << "<MODBUSRTUQUERY><Request><Enabled>1</Enabled><Address>10</Address><Memory>1E01</Memory>"
                           "<Addr2>1</Addr2><Start>0</Start><End>3</End><MethodPoll>1</MethodPoll>"
                           "<PollInterval>0</PollInterval></Request></MODBUSRTUQUERY>";
  constexpr int kShort = 500, kLong = 20500;
  double rate = 0;
  for (auto _ : state) {
    std::string error;
    const double shortRun = PlughostSeconds(port, config, kShort, error);
    const double longRun = PlughostSeconds(port, config, kLong, error);
    if (!error.empty()) state.SkipWithError(error.c_str());
    rate = (kLong - kShort) / (longRun - shortRun);
  }
  std::remove(config.c_str());
  state.counters["polls_per_s"] = rate;
  sim.Stop();
}

BENCHMARK_CAPTURE(RawClient, request_response, false)->MinTime(kSeconds)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RawClient, with_link_ack, true)->MinTime(kSeconds)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Plughost)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

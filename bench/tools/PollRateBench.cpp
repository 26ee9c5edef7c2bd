// Polls per second against the simulated outstation on loopback, one request
// in flight: plughost with the plug-in, beside a minimal client that sends
// the same READ, checks every frame's CRCs, reads on to the end of the
// response fragment and sends the next READ (no link acknowledgement). Both
// run in the same program against the same simulator; each answer is
// measured twice:
//   four_points  30.1 points 0..3
//   class_0      class 0 of the simulator's default database (300 octets, two frames)
//   hundred      the four points of each of 100 outstations of one simulator,
//                100 connections polled back to back, one request in flight
//                on each (the raw client waits for them with poll())
// Counters: polls_per_s and cpu_us_per_poll for both; for plughost also
// vs_raw (its polls/s over the raw client's for the same answer, from this
// run), cpu_vs_raw, and allocs_per_poll (heap allocations of the whole
// plughost process per poll, counted by a preloaded allocator).
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <poll.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>

#include "dnp3/app/AppHeader.h"
#include "dnp3/link/LinkFrame.h"
#include "dnp3/master/RequestBuilder.h"
#include "dnp3/transport/TransportReassembly.h"
#include "tests/tools/Processes.h"

namespace {

constexpr double kSeconds = 3.0;

enum TAnswer { kFourPoints, kClass0, kHundred };
constexpr int kHundredOutstations = 100;

// What the raw client measured for each answer, for plughost's ratios.
std::map<int, double> gRawRate, gRawCpu;

std::string StartSimulator(e2e::TBackground& sim) {
  const std::string prefix = "listening on 127.0.0.1:";
  return sim.FirstLine().rfind(prefix, 0) == 0 ? sim.FirstLine().substr(prefix.size()) : "";
}

// The request plughost sends for the configuration of RequestXml.
std::vector<uint8_t> SameRequest(TAnswer answer, uint16_t seq) {
  zym::TRequestItem r;
  r.Enabled = true;
  r.SeqNo = seq;
  r.Params.Address = 10;
  if (answer == kClass0) {
    r.Params.Memory = 0x3C01;
    r.Params.Qualifier = zym::kQualifierAll;
  } else {
    r.Params.Memory = 0x1E01;
    r.Params.Qualifier = zym::kQualifierStartStop;
    r.Params.Start = 0;
    r.Params.End = 3;
    r.Params.Indexes = {0};
  }
  return zym::BuildReadRequest(r, 1);
}

std::string RequestXml(TAnswer answer) {
  const std::string objects = answer == kClass0
                                  ? "<Memory>3C01</Memory>"
                                  : "<Memory>1E01</Memory><Addr2>1</Addr2><Start>0</Start><End>3</End>";
  return "<MODBUSRTUQUERY><Request><Enabled>1</Enabled><Address>10</Address>" + objects +
         "<MethodPoll>1</MethodPoll><PollInterval>0</PollInterval></Request></MODBUSRTUQUERY>";
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ChildrenCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// One connection of the raw client: its octets so far and where the scan is.
struct TRawLink {
  int Fd = -1;
  std::vector<uint8_t> Buffer = std::vector<uint8_t>(4096);
  size_t Have = 0, From = 0;
  uint16_t Seq = 0;
  uint8_t AppControl = 0;   // of the fragment's first segment
  size_t FragmentSize = 0;  // the fragment's octets so far, transport headers not counted
};

bool SendRead(TRawLink& link, TAnswer answer) {
  const std::vector<uint8_t> request = SameRequest(answer, link.Seq++);
  link.Have = link.From = link.FragmentSize = 0;
  link.AppControl = 0;
  return write(link.Fd, request.data(), request.size()) == static_cast<ssize_t>(request.size());
}

// Reads what the link has; 1 when a whole response fragment is in, 0 when
// more is to come, -1 on an error.
int ReadSome(TRawLink& link, zym::TLinkUserData& user) {
  if (link.Have == link.Buffer.size()) link.Buffer.resize(link.Buffer.size() * 2);
  const ssize_t n = read(link.Fd, link.Buffer.data() + link.Have, link.Buffer.size() - link.Have);
  if (n <= 0) return -1;
  link.Have += static_cast<size_t>(n);
  for (;;) {
    const zym::TLinkScan scan = zym::ScanLink(std::span<const uint8_t>(link.Buffer.data(), link.Have), link.From);
    if (scan.Kind == zym::TLinkScanKind::BadHeader) return -1;
    if (scan.Kind != zym::TLinkScanKind::Frame) return 0;
    zym::GatherUserData(std::span<const uint8_t>(link.Buffer.data() + scan.Offset, scan.Length), user);
    if (!user.CrcOk || user.Data.size() < 2) return -1;
    link.From = scan.Offset + scan.Length;
    link.FragmentSize += user.Data.size() - 1;
    if (user.Data[0] & zym::kTransportFir) link.AppControl = user.Data[1];
    if ((user.Data[0] & zym::kTransportFin) && (link.AppControl & zym::kAppFin)) return 1;
  }
}

// The raw client's time, from its start to Record.
struct TRawClock {
  double CpuStart = ThreadCpuSeconds();
  std::chrono::steady_clock::time_point WallStart = std::chrono::steady_clock::now();

  // The counters of `polls` answered since the start, kept for plughost's ratios.
  void Record(benchmark::State& state, TAnswer answer, uint64_t polls) const {
    const double cpu = ThreadCpuSeconds() - CpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - WallStart).count();
    gRawRate[answer] = wall > 0 ? static_cast<double>(polls) / wall : 0;
    gRawCpu[answer] = polls ? cpu / static_cast<double>(polls) : 0;
    state.counters["polls_per_s"] = gRawRate[answer];
    state.counters["cpu_us_per_poll"] = gRawCpu[answer] * 1e6;
  }
};

void RawHundred(benchmark::State& state, e2e::TBackground& sim) {
  const int port = std::atoi(StartSimulator(sim).c_str());
  std::vector<TRawLink> links(kHundredOutstations);
  std::vector<pollfd> fds(links.size());
  for (size_t i = 0; i < links.size(); ++i) {
    links[i].Fd = Connect(port);
    fds[i] = {links[i].Fd, POLLIN, 0};
    if (links[i].Fd < 0 || !SendRead(links[i], kFourPoints)) {
      state.SkipWithError("cannot connect to the simulator");
      return;
    }
  }
  uint64_t polls = 0;
  zym::TLinkUserData user;
  const TRawClock clock;
  for (auto _ : state) {
    // One iteration: every link answered once more.
    for (size_t answered = 0; answered < links.size();) {
      if (poll(fds.data(), fds.size(), 5000) <= 0) {
        state.SkipWithError("the simulator stopped answering");
        return;
      }
      for (size_t i = 0; i < links.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        const int done = ReadSome(links[i], user);
        if (done < 0 || (done > 0 && !SendRead(links[i], kFourPoints))) {
          state.SkipWithError("the exchange with the simulator failed");
          return;
        }
        if (done > 0) ++polls, ++answered;
      }
    }
  }
  clock.Record(state, kHundred, polls);
  for (TRawLink& link : links) close(link.Fd);
}

void RawClient(benchmark::State& state, TAnswer answer) {
  if (answer == kHundred) {
    e2e::TBackground sim({SIMULATOR_PATH, "--outstations", std::to_string(kHundredOutstations)});
    RawHundred(state, sim);
    sim.Stop();
    return;
  }
  e2e::TBackground sim({SIMULATOR_PATH});
  TRawLink link;
  link.Fd = Connect(std::atoi(StartSimulator(sim).c_str()));
  if (link.Fd < 0) {
    state.SkipWithError("cannot connect to the simulator");
    return;
  }
  uint64_t polls = 0;
  zym::TLinkUserData user;
  const TRawClock clock;
  for (auto _ : state) {
    int done = SendRead(link, answer) ? 0 : -1;
    while (done == 0) done = ReadSome(link, user);
    if (done < 0) {
      state.SkipWithError("the exchange with the simulator failed");
      break;
    }
    ++polls;
  }
  clock.Record(state, answer, polls);
  close(link.Fd);
  state.counters["octets_per_answer"] = static_cast<double>(link.FragmentSize);
  sim.Stop();
}

struct TRunFigures {
  double Seconds = 0, CpuSeconds = 0, Allocations = 0;
};

// One plughost run to count packets, start and stop included; what it
// prints goes to /dev/null, so no reader's pace counts. With allocations
// counted, the counting allocator is preloaded: its counter, shared by every
// thread, costs time of its own, so those runs give the count alone.
TRunFigures PlughostRun(const std::vector<std::string>& ports, const std::string& config, int count,
                        bool countAllocations, std::string& error) {
  const std::string countFile = config + ".allocs";
  if (countAllocations) {
    setenv("LD_PRELOAD", COUNTING_ALLOCATOR_PATH, 1);
    setenv("ZYM_ALLOC_COUNT_FILE", countFile.c_str(), 1);
  }
  const double cpuBefore = ChildrenCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> args = {PLUGHOST_PATH, "--config", config, "--min-interval", "0", "--count",
                                   std::to_string(count), "--log-level", "error"};
  args.insert(args.end(), ports.begin(), ports.end());
  const e2e::TRun run = e2e::Run(args, 120, true);
  TRunFigures figures;
  figures.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.CpuSeconds = ChildrenCpuSeconds() - cpuBefore;
  unsetenv("LD_PRELOAD");
  unsetenv("ZYM_ALLOC_COUNT_FILE");
  if (run.Exit != 0) error = run.Err.empty() ? "plughost failed" : run.Err;
  if (countAllocations) std::ifstream(countFile) >> figures.Allocations;
  std::remove(countFile.c_str());
  return figures;
}

// Two runs of different lengths: their difference is polling alone, without
// loading the plug-in, connecting and stopping.
void Plughost(benchmark::State& state, TAnswer answer) {
  const bool hundred = answer == kHundred;
  e2e::TBackground sim({SIMULATOR_PATH, "--outstations", std::to_string(hundred ? kHundredOutstations : 1)});
  const std::string port = StartSimulator(sim);
  const std::string config = "/tmp/plughost-bench-" + std::to_string(getpid()) + ".xml";
  std::ofstream(config) << RequestXml(hundred ? kFourPoints : answer);
  std::vector<std::string> ports = {"--tcp", "127.0.0.1:" + port};
  const std::string sources = config + ".sources";
  if (hundred) {
    std::ofstream list(sources);
    for (int i = 1; i <= kHundredOutstations; ++i) list << "os-" << i << " tcp=127.0.0.1:" << port << "\n";
    ports = {"--sources", sources};
  }
  const int kShort = hundred ? 5000 : 500, kLong = hundred ? 205000 : 10500;
  TRunFigures shortRun, longRun, shortCounted, longCounted;
  for (auto _ : state) {
    std::string error;
    shortRun = PlughostRun(ports, config, kShort, false, error);
    longRun = PlughostRun(ports, config, kLong, false, error);
    shortCounted = PlughostRun(ports, config, kShort, true, error);
    longCounted = PlughostRun(ports, config, kLong, true, error);
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
  std::remove(config.c_str());
  std::remove(sources.c_str());
  const double polls = kLong - kShort;
  const double rate = polls / (longRun.Seconds - shortRun.Seconds);
  const double cpu = (longRun.CpuSeconds - shortRun.CpuSeconds) / polls;
  state.counters["polls_per_s"] = rate;
  state.counters["cpu_us_per_poll"] = cpu * 1e6;
  state.counters["allocs_per_poll"] = (longCounted.Allocations - shortCounted.Allocations) / polls;
  if (gRawRate.count(answer)) state.counters["vs_raw"] = rate / gRawRate[answer];
  if (gRawCpu[answer] > 0) state.counters["cpu_vs_raw"] = cpu / gRawCpu[answer];
  sim.Stop();
}

BENCHMARK_CAPTURE(RawClient, four_points, kFourPoints)->MinTime(kSeconds)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RawClient, class_0, kClass0)->MinTime(kSeconds)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RawClient, hundred, kHundred)->MinTime(kSeconds)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Plughost, four_points, kFourPoints)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Plughost, class_0, kClass0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Plughost, hundred, kHundred)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

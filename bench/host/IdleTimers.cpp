// idle-timers: the message loop of one thread with N window timers of a given
// interval and nothing else, for SECONDS; prints the CPU time it used. The
// reference for what idle data sources cost when each ticks a queue timer.
// The timers start spread over one interval, as data sources that connected
// and were answered at different moments do; "aligned" starts them together.
//   idle-timers N INTERVAL_MS SECONDS [aligned]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "zymplatform.h"

namespace {

zymLRESULT Procedure(zymHWND, uint32_t message, zymWPARAM wParam, zymLPARAM, void* user) {
  if (message == ZYM_WM_TIMER && wParam == 0) zymPostQuitMessage(0);
  if (message == ZYM_WM_TIMER) ++*static_cast<unsigned long*>(user);
  return 0;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "aligned") == 0)) {
    std::fprintf(stderr, "usage: idle-timers N INTERVAL_MS SECONDS [aligned]\n");
    return 2;
  }
  const unsigned long n = std::strtoul(argv[1], nullptr, 10);
  const auto interval = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const double seconds = std::strtod(argv[3], nullptr);
  unsigned long ticks = 0;
  const zymHWND window = zymCreateWindow(&Procedure, &ticks);
  // Timer 0 ends the run; timers 1..n tick.
  zymSetTimer(window, 0, static_cast<uint32_t>(seconds * 1000));
  const bool aligned = argc == 5;
  const auto spacing = std::chrono::microseconds(1000L * interval) / (n ? n : 1);
  for (unsigned long i = 1; i <= n; ++i) {
    zymSetTimer(window, i, interval);
    if (!aligned) std::this_thread::sleep_for(spacing);
  }
  const double before = CpuSeconds();
  zymRunMessageLoop();
  const double used = CpuSeconds() - before;
  std::printf("%lu timers of %u ms (%s) for %.1f s: %lu ticks, %.2f %% of one core\n", n, interval,
              aligned ? "aligned" : "spread", seconds, ticks, 100.0 * used / seconds);
  zymDestroyWindow(window);
  return 0;
}

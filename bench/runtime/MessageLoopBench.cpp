// One message through the runtime's queue: posted to a window of the calling
// thread, taken and dispatched to its procedure. Timer ticks and the
// hand-over of Enabled writes take this path. The plain alternative beside it
// is a mutex, a deque and a std::function.
#include <benchmark/benchmark.h>

#include <deque>
#include <functional>
#include <mutex>

#include "zymplatform.h"

namespace {

zymLRESULT Count(zymHWND, uint32_t, zymWPARAM wParam, zymLPARAM, void* counter) {
  *static_cast<zymWPARAM*>(counter) += wParam;
  return 0;
}

// With a timer of a second on the window, as every timer component has, so
// that a take also has a timer to look at.
void BM_LoopPostTakeDispatch(benchmark::State& state) {
  zymWPARAM counter = 0;
  const zymHWND window = zymCreateWindow(&Count, &counter);
  if (state.range(0) != 0) zymSetTimer(window, 1, 1000);
  zymMSG msg{};
  for (auto _ : state) {
    zymPostMessage(window, ZYM_WM_USER, 1, 0);
    zymGetMessage(&msg);
    zymDispatchMessage(&msg);
  }
  benchmark::DoNotOptimize(counter);
  zymDestroyWindow(window);
}
BENCHMARK(BM_LoopPostTakeDispatch)->ArgName("timer")->Arg(0)->Arg(1);

// As a pump does it: take until the queue is empty, so every round also has
// one take that finds nothing.
void BM_LoopPostPumpUntilEmpty(benchmark::State& state) {
  zymWPARAM counter = 0;
  const zymHWND window = zymCreateWindow(&Count, &counter);
  if (state.range(0) != 0) zymSetTimer(window, 1, 1000);
  zymMSG msg{};
  for (auto _ : state) {
    zymPostMessage(window, ZYM_WM_USER, 1, 0);
    while (zymPeekMessage(&msg, 1)) zymDispatchMessage(&msg);
  }
  benchmark::DoNotOptimize(counter);
  zymDestroyWindow(window);
}
BENCHMARK(BM_LoopPostPumpUntilEmpty)->ArgName("timer")->Arg(0)->Arg(1);

void BM_DequePostTakeCall(benchmark::State& state) {
  std::mutex mutex;
  std::deque<std::function<void()>> queue;
  zymWPARAM counter = 0;
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> guard(mutex);
      queue.emplace_back([&counter] { Count(0, ZYM_WM_USER, 1, 0, &counter); });
    }
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> guard(mutex);
      task = std::move(queue.front());
      queue.pop_front();
    }
    task();
  }
  benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_DequePostTakeCall);

}  // namespace

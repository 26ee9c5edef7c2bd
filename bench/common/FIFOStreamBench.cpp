// The data path appends each block the host hands in and drops what the frame
// parser consumed; both must stay cheap at the sizes of a DNP3 data source.
// Each case runs beside a plain alternative: a byte vector moved down with
// memmove under one mutex.
//
// While a process has one thread, the C library's mutex and the reader/writer
// lock both skip their atomic instructions; a host always runs several
// threads. So each case runs once as it is (second argument 0) and once with
// an idle second thread alive (1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "common/zymFIFOStream.h"

namespace {

// The plain alternative: the same contract without the reader/writer lock.
class MemmoveBuffer {
 public:
  MemmoveBuffer(int capacity, int dropSize) : storage_(static_cast<size_t>(capacity)), dropSize_(dropSize) {}
  void Write(const void* data, int count) {
    std::lock_guard<std::mutex> guard(mutex_);
    const int capacity = static_cast<int>(storage_.size());
    if (capacity - size_ < count) DropLocked(std::max(count - (capacity - size_), dropSize_));
    std::memcpy(storage_.data() + size_, data, static_cast<size_t>(count));
    size_ += count;
  }
  void Drop(int count) {
    std::lock_guard<std::mutex> guard(mutex_);
    DropLocked(count);
  }

 private:
  void DropLocked(int count) {
    count = std::min(count, size_);
    size_ -= count;
    std::memmove(storage_.data(), storage_.data() + count, static_cast<size_t>(size_));
  }
  std::mutex mutex_;
  std::vector<uint8_t> storage_;
  int dropSize_;
  int size_ = 0;
};

// A second thread that sleeps until the case ends, when asked for.
class IdleThread {
 public:
  explicit IdleThread(bool wanted) {
    if (wanted) thread_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [this] { return stop_; });
    });
  }
  ~IdleThread() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool stop_ = false;
  std::thread thread_;
};

// Append one block, consume it from the front: the steady state of parsing.
template <class Buffer>
void AppendThenConsume(benchmark::State& state, Buffer& fifo) {
  const int block = static_cast<int>(state.range(0));
  IdleThread second(state.range(1) != 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(block), 0x05);
  std::vector<uint8_t> backlog(1024, 0x64);
  fifo.Write(backlog.data(), 1024);  // the parser keeps up to 1024 unparsed bytes
  for (auto _ : state) {
    fifo.Write(bytes.data(), block);
    fifo.Drop(block);
  }
  state.SetBytesProcessed(state.iterations() * block);
}

// Appends into a full buffer, so every append drops the oldest bytes first.
template <class Buffer>
void AppendIntoFullBuffer(benchmark::State& state, Buffer& fifo) {
  const int block = static_cast<int>(state.range(0));
  IdleThread second(state.range(1) != 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(block), 0x05);
  for (auto _ : state) fifo.Write(bytes.data(), block);
  state.SetBytesProcessed(state.iterations() * block);
}

void BM_FIFOAppendThenConsume(benchmark::State& state) {
  zym::TFIFOStream fifo(2048, 64, true);
  AppendThenConsume(state, fifo);
}
void BM_MemmoveAppendThenConsume(benchmark::State& state) {
  MemmoveBuffer buffer(2048, 64);
  AppendThenConsume(state, buffer);
}
BENCHMARK(BM_FIFOAppendThenConsume)->ArgsProduct({{16, 292, 1024}, {0}});
BENCHMARK(BM_MemmoveAppendThenConsume)->ArgsProduct({{16, 292, 1024}, {0}});

void BM_FIFOAppendIntoFullBuffer(benchmark::State& state) {
  zym::TFIFOStream fifo(2048, 64, true);
  AppendIntoFullBuffer(state, fifo);
}
void BM_MemmoveAppendIntoFullBuffer(benchmark::State& state) {
  MemmoveBuffer buffer(2048, 64);
  AppendIntoFullBuffer(state, buffer);
}
BENCHMARK(BM_FIFOAppendIntoFullBuffer)->ArgsProduct({{16, 292, 1024}, {0}});
BENCHMARK(BM_MemmoveAppendIntoFullBuffer)->ArgsProduct({{16, 292, 1024}, {0}});

// The same with a second thread, registered last: once a process has had a
// second thread, it never counts as single-threaded again.
BENCHMARK(BM_FIFOAppendThenConsume)->ArgsProduct({{16, 292, 1024}, {1}});
BENCHMARK(BM_MemmoveAppendThenConsume)->ArgsProduct({{16, 292, 1024}, {1}});
BENCHMARK(BM_FIFOAppendIntoFullBuffer)->ArgsProduct({{16, 292, 1024}, {1}});
BENCHMARK(BM_MemmoveAppendIntoFullBuffer)->ArgsProduct({{16, 292, 1024}, {1}});

}  // namespace

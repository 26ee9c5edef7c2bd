#include "common/zymFIFOStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace zym;

namespace {

// Every byte appended is its position in the whole stream (mod a prime, so
// that no block size lines up with the pattern).
struct Stream {
  uint32_t next = 0;
  std::vector<uint8_t> Take(int count) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(next++ % 251));
    return bytes;
  }
};

std::vector<uint8_t> StreamBytes(uint32_t from, int count) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>((from + i) % 251));
  return bytes;
}

std::vector<uint8_t> Contents(TFIFOStream& fifo) {
  const uint8_t* data = fifo.LockReadData();
  std::vector<uint8_t> bytes(data, data + fifo.DataSize());
  fifo.UnlockRead();
  return bytes;
}

}  // namespace

TEST(FIFOStream, AppendsDropTheOldestBytes) {
  struct Case {
    const char* what;
    int32_t capacity, dropSize;
    std::vector<int> writes;
    uint32_t firstKept;  // stream position of the first byte left
    int32_t kept;
  };
  const Case cases[] = {
      {"need 52, drop at least 64", 2048, 64, {2000, 100}, 64, 2036},
      {"exact fill", 2048, 64, {2048}, 0, 2048},
      {"one byte over a full buffer", 2048, 64, {2048, 1}, 64, 1985},
      {"need equals drop size", 16, 4, {10, 10}, 4, 16},
      {"need above drop size", 16, 4, {10, 12}, 6, 16},
      {"drop size above what is stored", 16, 64, {10, 10}, 10, 10},
      {"one write above capacity keeps its newest bytes", 8, 2, {20}, 12, 8},
      {"above capacity after older bytes", 8, 2, {3, 20}, 15, 8},
      {"empty writes change nothing", 8, 2, {3, 0, -4}, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFIFOStream fifo(c.capacity, c.dropSize, true);
    Stream stream;
    for (int count : c.writes) {
      std::vector<uint8_t> bytes = stream.Take(count > 0 ? count : 0);
      fifo.Write(bytes.data(), count);
    }
    EXPECT_EQ(fifo.DataSize(), c.kept);
    EXPECT_EQ(fifo.FreeSpace(), c.capacity - c.kept);
    EXPECT_EQ(Contents(fifo), StreamBytes(c.firstKept, c.kept));
  }
}

TEST(FIFOStream, WithoutAutoDropAnAppendThatDoesNotFitIsRefused) {
  TFIFOStream fifo(15, 4, false);
  Stream stream;
  std::vector<uint8_t> first = stream.Take(10);
  fifo.Write(first.data(), 10);
  std::vector<uint8_t> second = stream.Take(10);
  try {
    fifo.Write(second.data(), 10);
    ADD_FAILURE() << "nothing raised";
  } catch (const EFIFOStream& e) {
    EXPECT_STREQ(e.what(), "Buffer over-run.");
  }
  EXPECT_EQ(Contents(fifo), first);

  fifo.Drop(4);  // does nothing on such a buffer
  EXPECT_EQ(fifo.DataSize(), 10);
  fifo.Write(second.data(), 5);  // exactly the free space still fits
  EXPECT_EQ(fifo.FreeSpace(), 0);

  fifo.Clear();
  EXPECT_EQ(fifo.DataSize(), 0);
  // The lock is free again after the refusal: another thread can take it.
  std::thread other([&] { fifo.Write(first.data(), 1); });
  other.join();
  EXPECT_EQ(fifo.DataSize(), 1);
}

TEST(FIFOStream, DropRemovesFromTheFront) {
  struct Case {
    int32_t drop, left;
  };
  const Case cases[] = {{0, 10}, {-3, 10}, {4, 6}, {10, 0}, {11, 0}, {1000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drop);
    TFIFOStream fifo(32, 8, true);
    std::vector<uint8_t> bytes = Stream().Take(10);
    fifo.Write(bytes.data(), 10);
    fifo.Drop(c.drop);
    EXPECT_EQ(Contents(fifo), StreamBytes(10 - c.left, c.left));
  }
}

TEST(FIFOStream, ParseInPlaceUnderTheExclusiveLock) {
  TFIFOStream fifo(2048, 64, true);
  uint8_t* start = fifo.LockWriteData();
  EXPECT_EQ(fifo.DataSize(), 0);  // the holder may read while it writes
  fifo.Unlock();

  std::vector<uint8_t> bytes = Stream().Take(300);
  fifo.Write(bytes.data(), 300);
  uint8_t* data = fifo.LockWriteData();
  EXPECT_EQ(data, start);  // stored bytes always begin at the start of the storage
  // The parser may trim and append while it holds the lock.
  fifo.Drop(100);
  fifo.Write(bytes.data(), 10);
  EXPECT_EQ(data[0], StreamBytes(100, 1)[0]);
  fifo.Unlock();
  EXPECT_EQ(fifo.DataSize(), 210);
}

TEST(FIFOStream, OverlappingAppendsFromSeveralThreadsKeepTheCountRight) {
  TFIFOStream fifo(1 << 16, 64, true);
  constexpr int kThreads = 4, kBlocks = 500, kBlock = 16;
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<uint8_t> block(kBlock, static_cast<uint8_t>(t));
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kBlocks; ++i) fifo.Write(block.data(), kBlock);
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();
  ASSERT_EQ(fifo.DataSize(), kThreads * kBlocks * kBlock);
  // Each block arrived whole: no write interleaved inside another.
  std::vector<uint8_t> all = Contents(fifo);
  for (size_t i = 0; i < all.size(); i += kBlock)
    for (int j = 1; j < kBlock; ++j) ASSERT_EQ(all[i + j], all[i]) << "at " << i;
}

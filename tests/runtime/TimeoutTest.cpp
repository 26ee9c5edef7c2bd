// The 64-bit time-out record on a fake tick, with the 64-bit tick and with a
// 32-bit tick that wraps.
#include <gtest/gtest.h>

#include <cstring>

#include "common/zymTimeout.h"
#include "tests/runtime/FakeTick.h"

namespace zym {
namespace {

using test::FakeTick;

constexpr uint64_t k2Pow32 = uint64_t{1} << 32;

class TimeoutTest : public ::testing::Test {
 protected:
  TimeoutTest() { t.Init(); }
  FakeTick tick;
  TzymTimeout t;
};

TEST_F(TimeoutTest, InitClearsEveryField) {
  std::memset(&t, 0xAB, sizeof t);
  t.Init();
  const TzymTimeout zero{};
  EXPECT_EQ(0, std::memcmp(&zero, &t, sizeof t));
  EXPECT_TRUE(t.IsClear());
}

TEST_F(TimeoutTest, ClearRecordHasExpiredAtOnce) {
  EXPECT_TRUE(t.ExpiredAfter(1000));
  EXPECT_TRUE(t.IsClear());  // asking does not start it
}

TEST_F(TimeoutTest, ResetRecordExpiresAfterTheIntervalAskedFor) {
  t.Reset();
  EXPECT_FALSE(t.IsClear());
  EXPECT_TRUE(t.Expired());  // no deadline yet
  tick.Advance(999);
  EXPECT_FALSE(t.ExpiredAfter(1000));
  tick.Advance(1);
  EXPECT_TRUE(t.ExpiredAfter(1000));
  EXPECT_FALSE(t.ExpiredAfter(2000));  // a reset record takes each new interval
}

TEST_F(TimeoutTest, StartedRecordKeepsItsIntervalAndRestartExtendsIt) {
  t.Start(100);
  tick.Advance(99);
  EXPECT_FALSE(t.Expired());
  EXPECT_FALSE(t.ExpiredAfter(10));  // a running record ignores the interval given
  tick.Advance(1);
  EXPECT_TRUE(t.Expired());
  t.Restart();
  tick.Advance(99);
  EXPECT_FALSE(t.Expired());
  tick.Advance(1);
  EXPECT_TRUE(t.Expired());
}

TEST_F(TimeoutTest, RestartOfAResetRecordResetsIt) {
  t.Reset();
  tick.Advance(500);
  t.Restart();
  EXPECT_FALSE(t.Running);
  EXPECT_EQ(tick.Now(), uint64_t{t.StartTick});  // packed fields are read by value
  EXPECT_FALSE(t.ExpiredAfter(100));
}

TEST_F(TimeoutTest, DeadlineJustBelowAMultipleOf2Pow32) {
  tick.Set(3 * k2Pow32 - 10);
  t.Start(100);
  EXPECT_EQ(3 * k2Pow32 + 90, uint64_t{t.Deadline});
  tick.Set(3 * k2Pow32 + 89);  // low word now far below the deadline's
  EXPECT_FALSE(t.Expired());
  tick.Set(3 * k2Pow32 + 90);
  EXPECT_TRUE(t.Expired());
}

// ---- 32-bit tick source --------------------------------------------------------

uint32_t LowWordOfFakeTick() { return static_cast<uint32_t>(zymGetTick64()); }

class Tick32Test : public TimeoutTest {
 protected:
  Tick32Test() { SetTick32Source(&LowWordOfFakeTick); }
  ~Tick32Test() override { SetTick32Source(nullptr); }
};

TEST_F(Tick32Test, RunningTimeoutAcrossAWrapExpiresNeitherEarlyNorNever) {
  struct Case {
    uint64_t start;  // fake 64-bit tick when started
    uint32_t interval;
  };
  const Case cases[] = {
      {k2Pow32 - 16, 100},      // deadline after the wrap
      {k2Pow32 - 100, 100},     // deadline exactly at the wrap
      {2 * k2Pow32 - 1, 5000},  // started on the last tick before a wrap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    tick.Set(c.start);
    t.Init();
    t.Start(c.interval);
    tick.Set(c.start + c.interval / 2);
    EXPECT_FALSE(t.Expired());
    tick.Set(c.start + c.interval - 1);
    EXPECT_FALSE(t.Expired());
    tick.Set(c.start + c.interval);
    EXPECT_TRUE(t.Expired());
  }
}

TEST_F(Tick32Test, RecordCountsWrapsOfTheTicksItReads) {
  tick.Set(k2Pow32 - 10);
  t.Start(100);
  EXPECT_EQ(0, int32_t{t.WrapCount});
  tick.Set(k2Pow32 + 5);
  EXPECT_FALSE(t.Expired());
  EXPECT_EQ(1, int32_t{t.WrapCount});
  EXPECT_EQ(5u, uint32_t{t.LastTick});
}

TEST_F(Tick32Test, SharedTickIsWidenedAcrossAWrap) {
  tick.Set(5 * k2Pow32 - 1);  // only the low word is visible through the 32-bit tick
  const uint64_t before = GetTick64();
  tick.Advance(2);
  EXPECT_EQ(before + 2, GetTick64());
}

}  // namespace
}  // namespace zym

// The standard values of a packet: DATE_TIME_STAMP is the local date and
// time to the millisecond, so packets within one second are told apart.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "common/zymParamLst.h"
#include "platform/LocalTime.h"
#include "plugins/zymParsedData.h"
#include "plugins/zymWallClock.h"

namespace zym {
namespace {

constexpr int64_t kSecond = 1700000000;  // 2023-11-14 22:13:20 UTC
std::atomic<int64_t> gNowMs{0};

// The wall clock stands at a chosen moment until the object goes.
struct TClockAt {
  explicit TClockAt(int64_t ms) {
    gNowMs = ms;
    SetWallClockSource([] { return gNowMs.load(); });
  }
  ~TClockAt() { SetWallClockSource(nullptr); }
};

double Stamp() {
  TzymParamsList list;
  AddStandardValues(&list, "05 64", "05 64", 1, 0, "Port 1", "Port 1", "");
  const Variant stamp = list.GetValue("DATE_TIME_STAMP");
  EXPECT_EQ(stamp.Type(), varDate);
  return stamp.ToDate();
}

// Milliseconds from the local calendar second of kSecond to an OLE date.
double MsIntoSecond(double oleDate) {
  const double second = 25569.0 + static_cast<double>(LocalCalendarSeconds(kSecond)) / 86400.0;
  return (oleDate - second) * 86400000.0;
}

TEST(ParsedData, TheDateTimeStampCarriesTheMillisecond) {
  for (int64_t ms : {0, 1, 250, 999, 1001}) {
    SCOPED_TRACE(ms);
    TClockAt clock(kSecond * 1000 + ms);
    EXPECT_NEAR(MsIntoSecond(Stamp()), static_cast<double>(ms), 0.01);
  }
}

TEST(ParsedData, StampsFollowAClockSetOnAnotherThread) {
  // Packets are stamped on a receiving thread while another sets the clock.
  TClockAt clock(kSecond * 1000 + 100);
  std::atomic<bool> stop{false};
  std::thread setter([&] {
    for (int k = 0; !stop; ++k)
      SetWallClockSource(k % 2 ? +[] { return kSecond * 1000 + 700; } : +[] { return kSecond * 1000 + 100; });
  });
  for (int i = 0; i < 200; ++i) {
    const double ms = MsIntoSecond(Stamp());
    EXPECT_TRUE(std::abs(ms - 100) < 0.01 || std::abs(ms - 700) < 0.01) << ms;
  }
  stop = true;
  setter.join();
}

}  // namespace
}  // namespace zym

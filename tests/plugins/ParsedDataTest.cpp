// The standard values of a packet: DATE_TIME_STAMP is the local date and
// time to the millisecond, so packets within one second are told apart.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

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

// A packet's items are reused for the next packet in their order, so a value
// of the same name keeps its name and key; an item whose name or key was
// given on its own has its key made from the name again.
TEST(ParsedData, ReusedItemsKeepTheirOrderAndGetTheKeysOfTheirNames) {
  zym::TParsedDataList packet;
  const std::vector<std::string> names = {"DI0", "DI0_STATE", "AI7"};
  std::vector<zym::TzymParamsListItem*> first;
  for (const std::string& name : names) first.push_back(packet.Add(name, zym::Variant::FromInt32(1)));
  first[0]->Rename("DI0");          // the same name, given on its own
  first[1]->SetKey("something else");
  packet.Clear();
  for (size_t i = 0; i < names.size(); ++i) {
    zym::TzymParamsListItem* item = packet.Add(names[i], zym::Variant::FromInt32(2));
    EXPECT_EQ(item, first[i]) << names[i];
    EXPECT_EQ(item->Key, zym::ParamsKeyOf(names[i]));
    EXPECT_TRUE(item->HasPlainKey()) << names[i];
  }
  packet.Clear();
  zym::TzymParamsListItem* other = packet.Add("AI8", zym::Variant::FromInt32(3));
  EXPECT_EQ(other->Key, "ai8");
}

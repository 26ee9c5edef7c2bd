#include "platform/LocalTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

std::time_t FromTheSystem(std::time_t moment) {
  std::tm local{};
  return localtime_r(&moment, &local) ? timegm(&local) : moment;
}

// Sets the process's zone for one scope, as a program that changes TZ would.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    const char* saved = std::getenv("TZ");
    had_ = saved != nullptr;
    if (had_) saved_ = saved;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (had_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string saved_;
};

}  // namespace

// Around each change of a zone's offset, every second reads as the C library
// reads it, whichever way the moments come; also where the change falls
// inside a minute, and after the process changed its zone.
TEST(LocalTime, EverySecondAroundAChangeOfOffsetReadsAsTheSystemReadsIt) {
  const struct {
    const char* Zone;
    std::time_t Change;  // UTC
  } cases[] = {
      {"Europe/Berlin", 1774746000},      // 2026-03-29 01:00 UTC, summer time begins
      {"UTC0", 1774746000},               // the same moments in another zone
      {"Europe/Berlin", 1792890000},      // 2026-10-25 01:00 UTC, summer time ends
      {"Europe/Amsterdam", -1029190772},  // 1937-05-22 01:40:28 UTC, +00:19:32 to +01:19:32
      {"Asia/Kolkata", -764145000},       // 1945-10-14 17:30 UTC, +06:30 to +05:30
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Zone) + " " + std::to_string(c.Change));
    ZoneScope zone(c.Zone);
    for (std::time_t m = c.Change - 150; m <= c.Change + 150; ++m)
      ASSERT_EQ(zym::LocalCalendarSeconds(m), FromTheSystem(m)) << m;
    for (std::time_t m = c.Change + 150; m >= c.Change - 150; m -= 7)
      ASSERT_EQ(zym::LocalCalendarSeconds(m), FromTheSystem(m)) << m;
  }
}

// Packets are stamped on several threads at once while others ask the C
// library for local times of their own: each thread still reads every
// second as the system reads it.
TEST(LocalTime, ThreadsStampingAtOnceReadAsTheSystemReads) {
  ZoneScope zone("Europe/Berlin");
  constexpr std::time_t kChange = 1774746000;  // summer time begins
  std::atomic<bool> wrong{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (std::time_t m = kChange - 600 + t; m <= kChange + 600; m += 3)
        if (t % 2 == 0 ? zym::LocalCalendarSeconds(m) != FromTheSystem(m) : FromTheSystem(m) == m)
          wrong = true;
    });
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(wrong);
}

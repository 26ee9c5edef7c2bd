#include "platform/LocalTime.h"

#include <cstdint>

namespace zym {

namespace {

std::time_t SystemLocalCalendarSeconds(std::time_t moment) {
  std::tm local{};
  if (localtime_r(&moment, &local) == nullptr) return moment;
  return timegm(&local);
}

// What tzset last read of the zone: a different zone shows a different key.
struct TZoneKey {
  long Offset;
  int Daylight;
  const char* Names[2];
  bool operator==(const TZoneKey& o) const {
    return Offset == o.Offset && Daylight == o.Daylight && Names[0] == o.Names[0] && Names[1] == o.Names[1];
  }
};

// The zone is read once before any thread looks at the key, so the C
// library's first reading never overlaps a look; only a later tzset call
// changes it.
TZoneKey ZoneKey() {
  static const bool read = (tzset(), true);
  (void)read;
  return {timezone, daylight, {tzname[0], tzname[1]}};
}

}  // namespace

// Every packet asks for the local time, and the C library answers under a
// process-wide lock: each thread keeps the offset of the minute it last
// asked about, when that offset holds for the whole minute, for the zone
// the process had then.
std::time_t LocalCalendarSeconds(std::time_t moment) {
  struct TMinute {
    std::time_t First = 1;  // none yet: minutes start at multiples of 60
    std::time_t Offset = 0;
    TZoneKey Zone{};
  };
  thread_local TMinute cached;
  constexpr std::time_t kFar = std::time_t{1} << 40;  // far beyond any calendar the system knows
  if (moment > kFar || moment < -kFar) return SystemLocalCalendarSeconds(moment);
  const std::time_t first = moment - ((moment % 60) + 60) % 60;
  if (first != cached.First || !(ZoneKey() == cached.Zone)) {
    const std::time_t offset = SystemLocalCalendarSeconds(first) - first;
    if (SystemLocalCalendarSeconds(first + 59) - (first + 59) != offset) return SystemLocalCalendarSeconds(moment);
    cached = {first, offset, ZoneKey()};
  }
  return moment + cached.Offset;
}

}  // namespace zym

#include "platform/LocalTime.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace zym {

namespace {

std::time_t SystemLocalCalendarSeconds(std::time_t moment) {
  std::tm local{};
  if (localtime_r(&moment, &local) == nullptr) return moment;
  return timegm(&local);
}

// The zone a program names in TZ. The C library's own record of the zone is
// written under its lock by every local-time call, so it cannot be looked at
// from here; the environment can. A change of the system's zone file with TZ
// unset shows from the next minute on.
class TZoneName {
 public:
  bool IsCurrent() const {
    const char* tz = std::getenv("TZ");
    return tz == nullptr ? !set_ : set_ && std::strcmp(tz, name_.c_str()) == 0;
  }
  void Remember() {
    const char* tz = std::getenv("TZ");
    set_ = tz != nullptr;
    name_ = set_ ? tz : "";
  }

 private:
  bool set_ = false;
  std::string name_;
};

}  // namespace

// Every packet asks for the local time, and the C library answers under a
// process-wide lock: each thread keeps the offset of the minute it last
// asked about, when that offset holds for the whole minute, for the zone
// the process named then.
std::time_t LocalCalendarSeconds(std::time_t moment) {
  struct TMinute {
    std::time_t First = 1;  // none yet: minutes start at multiples of 60
    std::time_t Offset = 0;
    TZoneName Zone;
  };
  thread_local TMinute cached;
  constexpr std::time_t kFar = std::time_t{1} << 40;  // far beyond any calendar the system knows
  if (moment > kFar || moment < -kFar) return SystemLocalCalendarSeconds(moment);
  const std::time_t first = moment - ((moment % 60) + 60) % 60;
  if (first != cached.First || !cached.Zone.IsCurrent()) {
    const std::time_t offset = SystemLocalCalendarSeconds(first) - first;
    if (SystemLocalCalendarSeconds(first + 59) - (first + 59) != offset) return SystemLocalCalendarSeconds(moment);
    cached.First = first;
    cached.Offset = offset;
    cached.Zone.Remember();
  }
  return moment + cached.Offset;
}

}  // namespace zym

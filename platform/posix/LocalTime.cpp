#include "platform/LocalTime.h"

namespace zym {

std::time_t LocalCalendarSeconds(std::time_t moment) {
  std::tm local{};
  if (localtime_r(&moment, &local) == nullptr) return moment;
  return timegm(&local);
}

}  // namespace zym

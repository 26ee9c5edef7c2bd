/*
 * Gives a moment's local calendar time counted as UTC seconds, or the moment unchanged on failure.
 */
#include "platform/LocalTime.h"

namespace zym {

std::time_t LocalCalendarSeconds(std::time_t moment) {
  std::tm local{};
  if (localtime_s(&local, &moment) != 0) return moment;
  return _mkgmtime(&local);
}

}  // namespace zym

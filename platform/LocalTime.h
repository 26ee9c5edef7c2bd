#pragma once
// The local calendar time of a moment, as the time zone of the process sees it.
#include <ctime>

namespace zym {

// The local date and time of Moment, counted in seconds from 1970-01-01
// 00:00 as if that calendar time were UTC (so it can be turned into a date
// without a zone). Moment itself when the local time is unknown.
std::time_t LocalCalendarSeconds(std::time_t moment);

}  // namespace zym

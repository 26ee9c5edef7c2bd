#pragma once
// The date and time of day the plug-in stamps its packets with: the
// system clock, or a source a test sets so that stamps are known exactly.
#include <cstdint>

namespace zym {

// Milliseconds since 1970-01-01 00:00 UTC.
using TWallClockSource = int64_t (*)();

int64_t WallClockMs();
// nullptr gives the system clock back. Any thread may set it at any time.
void SetWallClockSource(TWallClockSource source);

}  // namespace zym

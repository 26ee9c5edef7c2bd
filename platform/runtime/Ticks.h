#pragma once
// Inside the runtime only: whether the tick source is the real clock, so that
// a wait may sleep until a due time instead of looking at the tick again.
#include <cstdint>

namespace zymrt {
bool UsesRealClock();
}

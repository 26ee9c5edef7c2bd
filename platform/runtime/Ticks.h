#pragma once
// Inside the runtime only: whether the tick source is the real clock, so that
// a wait may sleep until a due time instead of looking at the tick again.
#include <cstdint>

namespace zymrt {
bool UsesRealClock();
// True when the tick surely has not reached `tick` yet, learned from the
// system's coarse clock, which costs far less than the precise one. False
// when that is not sure, and always with a replaced tick source.
bool TickSurelyBefore(uint64_t tick);
}

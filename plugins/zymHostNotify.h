#pragma once
// Messages to the host's notification window (MSG-PROC-HANDLE).
#include <cstdint>

namespace zym {

// Posts Message (wParam ModuleIndex, lParam 0) to Window; when posting fails,
// sends it with a 1000 ms time-out so that a hung window is given up. Nothing
// happens for window 0.
void NotifyHostWindow(uintptr_t window, uint32_t message, uint32_t moduleIndex);

}  // namespace zym

/*
 * Gives the portable runtime the calling thread's identifier, straight from the system.
 */
#include "platform/runtime/win32/System.h"
#include "zymplatform.h"

extern "C" uint32_t zymGetCurrentThreadId(void) { return GetCurrentThreadId(); }

// The tick source: the system's millisecond tick unless a test installs its own.
#include <atomic>

#include "platform/runtime/win32/System.h"
#include "zymplatform.h"

namespace {
std::atomic<zymTickSource> g_source{nullptr};
}  // namespace

extern "C" uint64_t zymGetTick64(void) {
  const zymTickSource s = g_source.load(std::memory_order_acquire);
  return s ? s() : GetTickCount64();
}

extern "C" void zymSetTickSource(zymTickSource source) { g_source.store(source, std::memory_order_release); }

// The tick source: the system's millisecond tick unless a test installs its own.
//
// Each library carries its own copy of the runtime, so a tick installed in
// the host program does not reach a library's copy by itself. A host that
// drives time (a test host on its own clock) lends its tick by exporting
// "zymHostTick64" from its program; a copy of the runtime inside a library
// reads that one instead of the system's.
#include <atomic>

#include "platform/runtime/win32/System.h"
#include "zymplatform.h"

namespace {
std::atomic<zymTickSource> g_source{nullptr};

// The host program's tick when this copy of the runtime sits in a library
// and the program lends one; null otherwise.
zymTickSource LookUpHostTick() {
  const HMODULE program = GetModuleHandleW(nullptr);
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&g_source), &self) ||
      self == program)
    return nullptr;
  return reinterpret_cast<zymTickSource>(reinterpret_cast<void*>(GetProcAddress(program, "zymHostTick64")));
}

const zymTickSource g_hostTick = LookUpHostTick();
}  // namespace

extern "C" uint64_t zymGetTick64(void) {
  const zymTickSource s = g_source.load(std::memory_order_acquire);
  if (s) return s();
  return g_hostTick ? g_hostTick() : GetTickCount64();
}

extern "C" void zymSetTickSource(zymTickSource source) { g_source.store(source, std::memory_order_release); }

// Stack frames on POSIX: backtrace, and the names the dynamic loader knows.
#include "platform/StackFrames.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdint>
#include <string_view>

#include "base/zymFormat.h"

namespace zym::stack {

namespace {

std::string_view BaseName(const char* path) {
  std::string_view p = path != nullptr ? path : "??";
  const auto slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

}  // namespace

int Capture(void** frames, int max) { return backtrace(frames, max); }

// Only names the module exports can be found; others show as "??" with the
// offset into the module, which a symbol file turns into a name.
std::string FrameText(int number, const void* returnAddress) {
  // A return address may already lie in the next function; the call sits one byte before it.
  const void* call = static_cast<const char*>(returnAddress) - 1;
  Dl_info info{};
  if (dladdr(call, &info) == 0) return Format("#%d ?? (%p)\n", number, returnAddress);
  const std::string function = info.dli_sname != nullptr ? Demangled(info.dli_sname) : "??";
  const auto offset = reinterpret_cast<uintptr_t>(call) - reinterpret_cast<uintptr_t>(info.dli_fbase);
  const std::string module(BaseName(info.dli_fname));
  return Format("#%d %s (%s+0x%zX)\n", number, function.c_str(), module.c_str(), static_cast<size_t>(offset));
}

}  // namespace zym::stack

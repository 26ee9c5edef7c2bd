// Stack frames on Windows: CaptureStackBackTrace, and names from dbghelp
// (the module's symbols where it has them, else its exports).
#include "platform/StackFrames.h"

#include <windows.h>
#include <dbghelp.h>
// windows.h names GetModuleFileNameA/W through a macro; ours is meant here.
#undef GetModuleFileName

#include <cstdint>
#include <mutex>
#include <string_view>

#include "base/zymFormat.h"
#include "platform/Modules.h"


namespace zym::stack {

namespace {

// dbghelp is single-threaded: every call into it holds this lock.
std::mutex& DbgHelpLock() {
  static std::mutex lock;
  return lock;
}

bool SymbolsReady() {
  static const bool ready = [] {
    ::SymSetOptions(::SymGetOptions() | SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
    return ::SymInitialize(::GetCurrentProcess(), nullptr, TRUE) != FALSE;
  }();
  return ready;
}

std::string FunctionAt(const void* address) {
  std::lock_guard guard(DbgHelpLock());
  if (!SymbolsReady()) return "??";
  alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + MAX_SYM_NAME];
  auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
  symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
  symbol->MaxNameLen = MAX_SYM_NAME;
  DWORD64 displacement = 0;
  if (!::SymFromAddr(::GetCurrentProcess(), reinterpret_cast<DWORD64>(address), &displacement, symbol)) return "??";
  return Demangled(symbol->Name);
}

std::string_view BaseName(std::string_view path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

int Capture(void** frames, int max) { return ::CaptureStackBackTrace(0, static_cast<DWORD>(max), frames, nullptr); }

std::string FrameText(int number, const void* returnAddress) {
  // A return address may already lie in the next function; the call sits one byte before it.
  const void* call = static_cast<const char*>(returnAddress) - 1;
  ModuleHandle module = ModuleOfAddress(call);
  if (module == nullptr) return Format("#%d ?? (%p)\n", number, returnAddress);
  const auto offset = reinterpret_cast<uintptr_t>(call) - reinterpret_cast<uintptr_t>(module);
  const std::string file = GetModuleFileName(module);
  return Format("#%d %s (%s+0x%zX)\n", number, FunctionAt(call).c_str(), std::string(BaseName(file)).c_str(),
                static_cast<size_t>(offset));
}

}  // namespace zym::stack

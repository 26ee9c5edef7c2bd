#include "platform/CrashReporter.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <typeinfo>

#include "base/zymExceptions.h"
#include "base/zymFormat.h"

namespace zym {
namespace {

constexpr int kMaxFrames = 64;

std::string Demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

std::string_view BaseName(const char* path) {
  std::string_view p = path != nullptr ? path : "??";
  const auto slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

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

// The stack from the frame that returns to CallerReturn outwards. Counting
// frames to skip would not do: sanitizers and inlining add or remove some.
std::string StackText(const void* callerReturn) {
  void* frames[kMaxFrames];
  const int n = backtrace(frames, kMaxFrames);
  int first = 0;
  while (first < n && frames[first] != callerReturn) ++first;
  if (first == n) first = 0;  // not found: better the whole stack than none
  std::string text;
  for (int i = first; i < n; ++i) text += FrameText(i - first, frames[i]);
  return text;
}

std::string KindOf(const std::exception& error) {
  const auto* own = dynamic_cast<const EzymError*>(&error);
  return own != nullptr ? own->ClassName() : Demangled(typeid(error).name());
}

// The report goes to the process's error output, the stack from the frame
// that returns to CallerReturn outwards.
void WriteReport(const std::string& headline, const void* callerReturn) {
  const std::string report = headline + "\n" + StackText(callerReturn);
  std::fputs(report.c_str(), stderr);
}

}  // namespace

void ReportError(const std::exception& error) noexcept {
  try {
    WriteReport(KindOf(error) + ": " + error.what(), __builtin_return_address(0));
  } catch (...) {  // reporting must never add an error of its own
  }
}

void ReportCurrentError() noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      WriteReport(KindOf(e) + ": " + e.what(), __builtin_return_address(0));
    } catch (...) {
      WriteReport("Unknown error", __builtin_return_address(0));
    }
  } catch (...) {
  }
}

std::string CurrentErrorStackText() noexcept {
  try {
    return StackText(__builtin_return_address(0));
  } catch (...) {
    return {};
  }
}

}  // namespace zym

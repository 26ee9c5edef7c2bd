// The crash reporter's reports; the stack is taken and named by the system's
// part (platform/StackFrames.h).
#include "platform/CrashReporter.h"

#include <cxxabi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <typeinfo>

#include "base/zymExceptions.h"
#include "base/zymFormat.h"
#include "platform/StackFrames.h"

namespace zym {

std::string stack::Demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

namespace {

constexpr int kMaxFrames = 64;

// The stack from the frame that returns to CallerReturn outwards. Counting
// frames to skip would not do: sanitizers and inlining add or remove some.
std::string StackText(const void* callerReturn) {
  void* frames[kMaxFrames];
  const int n = stack::Capture(frames, kMaxFrames);
  int first = 0;
  while (first < n && frames[first] != callerReturn) ++first;
  if (first == n) first = 0;  // not found: better the whole stack than none
  std::string text;
  for (int i = first; i < n; ++i) text += stack::FrameText(i - first, frames[i]);
  return text;
}

std::string KindOf(const std::exception& error) {
  const auto* own = dynamic_cast<const EzymError*>(&error);
  return own != nullptr ? own->ClassName() : stack::Demangled(typeid(error).name());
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

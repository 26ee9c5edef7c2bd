/*
 * Checks the crash reporter's output on stderr. ReportError prints an exception's type and
 * message. ReportCurrentError reports whatever a catch block is handling. CurrentErrorStackText
 * returns a stack whose frame #0 is its caller.
 */
#include "platform/CrashReporter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "base/zymExceptions.h"

// Outside an anonymous namespace: only exported functions are named in the
// stack text, and the test binary exports its own.
namespace zym {

// Kept out of line so the error is raised in a frame of its own, below the test body.
[[gnu::noinline]] void FailDeepInside() { ZYM_FAIL("Assertion failure"); }

TEST(CrashReporter, StackTextOfACaughtErrorNamesTheHandler) {
  std::string stack;
  try {
    FailDeepInside();
  } catch (const EzymError& e) {
    ReportError(e);
    stack = CurrentErrorStackText();
  }
  // Frame #0 must be the test body that handles the error, not FailDeepInside where it was raised.
  EXPECT_NE(stack.find("#0 zym::CrashReporter_StackTextOfACaughtErrorNamesTheHandler_Test::TestBody()"),
            std::string::npos)
      << stack;
  EXPECT_EQ(stack.find("CurrentErrorStackText"), std::string::npos) << stack;  // starts at the caller
}

TEST(CrashReporter, ReportsAnyErrorWithoutRaising) {
  testing::internal::CaptureStderr();
  ReportError(std::runtime_error("disk on fire"));
  ReportError(EListError("List index out of bounds (5)"));
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("std::runtime_error: disk on fire"), std::string::npos) << report;
  EXPECT_NE(report.find("EListError: List index out of bounds (5)"), std::string::npos) << report;
}

TEST(CrashReporter, ReportsTheErrorBeingHandledWhateverWasThrown) {
  testing::internal::CaptureStderr();
  try {
    throw 42;
  } catch (...) {
    ReportCurrentError();
  }
  try {
    throw EListError("List index out of bounds (7)");
  } catch (...) {
    ReportCurrentError();
  }
  const std::string report = testing::internal::GetCapturedStderr();
  // A thrown int has no type or message to print, so its report opens with Unknown error, followed
  // at once by the stack.
  EXPECT_EQ(report.rfind("Unknown error\n#0 ", 0), 0u) << report;
  EXPECT_NE(report.find("EListError: List index out of bounds (7)\n#0 "), std::string::npos) << report;
}

}  // namespace zym

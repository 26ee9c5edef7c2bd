#pragma once
// The crash reporter: takes errors that escaped a command and gives the
// call-stack text that goes with them into the log.
#include <exception>
#include <string>

namespace zym {

// Takes Error for reporting: its class, message and the stack of the handler
// that caught it are written to the process's error output. Never raises.
void ReportError(const std::exception& error) noexcept;

// Takes the error being handled for reporting, whatever was thrown (a value
// that is no std::exception is reported as "Unknown error"). Call it only
// inside a catch block. Never raises.
void ReportCurrentError() noexcept;

// The call stack of the error being handled, one frame a line, innermost
// first, with demangled function names where the module exports them:
// "#1 Plugin::Execute(int) (dnp3.so+0x1A2B)". Called in the handler that
// caught the error, it shows that handler and its callers. Empty when the
// stack cannot be taken. Never raises.
std::string CurrentErrorStackText() noexcept;

}  // namespace zym

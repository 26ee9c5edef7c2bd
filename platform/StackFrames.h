#pragma once
// The system's part of the crash reporter: taking the calling thread's stack
// and naming one frame of it.
#include <string>

namespace zym::stack {

// Up to Max return addresses of the calling thread's stack, innermost first;
// the count taken.
int Capture(void** frames, int max);

// One line for the frame with ReturnAddress: "#<n> <function> (<module>+0x<offset>)\n",
// with "??" for a function that cannot be named.
std::string FrameText(int number, const void* returnAddress);

// The readable form of a compiler's symbol name; the name itself when it is none.
std::string Demangled(const char* name);

}  // namespace zym::stack

#pragma once
// Inside the Windows runtime: hidden windows are message-only windows of one
// class, whose procedure hands timer messages and application messages
// (ZYM_WM_USER and up) to the window's zymWndProc; everything else the
// system sends a window goes to the system's default procedure.
//
// Only the owner thread may destroy a window, so zymDestroyWindow from
// another thread marks the window (in its extra memory), which every function of
// the runtime honours at once (the window counts as gone, its messages are
// dropped, its procedure is no longer called), and posts the owner a request
// that destroys the window the next time the owner looks at its queue.
#include "platform/runtime/win32/System.h"
#include "zymplatform.h"

namespace zymrt {

inline HWND ToHwnd(zymHWND window) { return reinterpret_cast<HWND>(window); }
inline zymHWND ToHandle(HWND window) { return reinterpret_cast<zymHWND>(window); }

// The private message that asks the owner thread to destroy a window.
UINT DestroyRequestMessage();
// A window of this runtime's class (made by any module of the process).
bool IsHiddenWindow(HWND window);
// Destroyed from another thread, its destruction waiting for the owner.
bool IsBeingDestroyed(HWND window);
// A window that exists and has not been destroyed from another thread.
inline bool IsLiveWindow(HWND window) { return window != nullptr && IsWindow(window) && !IsBeingDestroyed(window); }
// Owner thread of a window, 0 when there is none.
inline DWORD OwnerThread(HWND window) { return window != nullptr ? GetWindowThreadProcessId(window, nullptr) : 0; }

// What a take does with a message of the calling thread's queue.
enum class Disposition {
  Keep,     // hand it out
  Drop,     // its window is being destroyed
  Destroy,  // a destroy request: carry it out, hand nothing out
};
Disposition DispositionOf(const MSG& msg);
// Carries out a taken message that is not handed out.
void Discard(const MSG& msg);

}  // namespace zymrt

// Hidden windows: a handle bound to the creating thread, a procedure and its data.
#include "platform/runtime/win32/HiddenWindows.h"

namespace zymrt {

namespace {

constexpr wchar_t kClassName[] = L"ZymRuntimeHiddenWindow";
constexpr wchar_t kDestroyRequestName[] = L"ZymRuntimeDestroyWindow";
// The window's extra memory at this offset is non-zero once the window has
// been destroyed from another thread. Any thread of the process reads it
// without asking the system's server.
constexpr int kBeingDestroyedOffset = 0;

struct WindowData {
  zymWndProc proc;
  void* userData;
};

bool Delivered(UINT message) {
  return (message == ZYM_WM_TIMER || message >= ZYM_WM_USER) && message != DestroyRequestMessage();
}

LRESULT CALLBACK ClassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(window, message, wParam, lParam);
  }
  auto* data = reinterpret_cast<WindowData*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    delete data;
  } else if (message == DestroyRequestMessage()) {
    DestroyWindow(window);
    return 0;
  } else if (data != nullptr && Delivered(message) && GetWindowLongPtrW(window, kBeingDestroyedOffset) == 0) {
    return data->proc(ToHandle(window), message, wParam, static_cast<zymLPARAM>(lParam), data->userData);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The module this runtime is linked into: its class is registered for it.
HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ClassProcedure), &module);
  return module;
}

// The class of the module's windows, registered on first use. A library
// unregisters it when it is unloaded, so that a later load registers its
// procedure where the library then is.
class WindowClass {
 public:
  WindowClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &ClassProcedure;
    wc.hInstance = ThisModule();
    wc.lpszClassName = kClassName;
    wc.cbWndExtra = sizeof(LONG_PTR);
    atom_ = RegisterClassExW(&wc);
    registered_ = atom_ != 0;
    // Registered before by this module: the system names the class's atom.
    if (!registered_ && GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
      atom_ = static_cast<ATOM>(GetClassInfoExW(ThisModule(), kClassName, &wc));
  }
  ~WindowClass() {
    if (registered_) UnregisterClassW(kClassName, ThisModule());
  }
  // The class's atom, 0 when the system refused the class. Every module's
  // class of this name has the same atom.
  ATOM Atom() const { return atom_; }

 private:
  ATOM atom_ = 0;
  bool registered_ = false;
};

ATOM ClassAtom() {
  static const WindowClass windowClass;
  return windowClass.Atom();
}

// Marks a window of another thread; false when it was marked already (the
// system swaps the value, so of two threads only one finds it unmarked).
bool MarkBeingDestroyed(HWND window) {
  SetLastError(ERROR_SUCCESS);
  const LONG_PTR before = SetWindowLongPtrW(window, kBeingDestroyedOffset, 1);
  return before == 0 && GetLastError() == ERROR_SUCCESS;
}

}  // namespace

UINT DestroyRequestMessage() {
  static const UINT message = RegisterWindowMessageW(kDestroyRequestName);
  return message;
}

bool IsHiddenWindow(HWND window) {
  const ATOM atom = ClassAtom();
  return atom != 0 && GetClassLongPtrW(window, GCW_ATOM) == atom;
}

bool IsBeingDestroyed(HWND window) {
  return IsHiddenWindow(window) && GetWindowLongPtrW(window, kBeingDestroyedOffset) != 0;
}

Disposition DispositionOf(const MSG& msg) {
  if (msg.hwnd == nullptr) return Disposition::Keep;
  if (msg.message == DestroyRequestMessage() && IsHiddenWindow(msg.hwnd)) return Disposition::Destroy;
  return IsBeingDestroyed(msg.hwnd) ? Disposition::Drop : Disposition::Keep;
}

void Discard(const MSG& msg) {
  if (DispositionOf(msg) == Disposition::Destroy) DestroyWindow(msg.hwnd);
}

}  // namespace zymrt

using namespace zymrt;

extern "C" zymHWND zymCreateWindow(zymWndProc proc, void* userData) {
  if (proc == nullptr || ClassAtom() == 0) return 0;
  auto* data = new WindowData{proc, userData};
  HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ThisModule(), data);
  // Once created, the window owns its data and frees it when destroyed.
  if (window == nullptr) delete data;
  return ToHandle(window);
}

extern "C" int zymDestroyWindow(zymHWND handle) {
  HWND window = ToHwnd(handle);
  const DWORD owner = OwnerThread(window);
  if (owner == 0) return 0;
  if (owner == GetCurrentThreadId()) {
    // A window already destroyed from another thread only goes now.
    const bool live = !IsBeingDestroyed(window);
    return DestroyWindow(window) && live ? 1 : 0;
  }
  // Only the runtime's own windows understand the request.
  if (!IsHiddenWindow(window) || !MarkBeingDestroyed(window)) return 0;
  PostMessageW(window, DestroyRequestMessage(), 0, 0);
  return 1;
}

extern "C" int zymIsWindow(zymHWND window) { return IsLiveWindow(ToHwnd(window)) ? 1 : 0; }

extern "C" uint32_t zymGetWindowThreadId(zymHWND window) {
  return IsLiveWindow(ToHwnd(window)) ? OwnerThread(ToHwnd(window)) : 0;
}

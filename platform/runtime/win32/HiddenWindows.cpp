// Hidden windows: a handle bound to the creating thread, a procedure and its data.
#include "platform/runtime/win32/HiddenWindows.h"

#include <iterator>
#include <mutex>

namespace zymrt {

namespace {

constexpr wchar_t kClassName[] = L"ZymRuntimeHiddenWindow";
constexpr wchar_t kDestroyRequestName[] = L"ZymRuntimeDestroyWindow";
// The property that marks a window destroyed from another thread.
constexpr wchar_t kBeingDestroyedName[] = L"ZymRuntimeBeingDestroyed";

struct WindowData {
  zymWndProc proc;
  void* userData;
};

// Serialises marking windows from other threads, so that only one of two
// threads destroying the same window learns that it existed.
std::mutex g_markMutex;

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
    RemovePropW(window, kBeingDestroyedName);
    delete data;
  } else if (message == DestroyRequestMessage()) {
    DestroyWindow(window);
    return 0;
  } else if (data != nullptr && Delivered(message) && !IsBeingDestroyed(window)) {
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
    registered_ = RegisterClassExW(&wc) != 0;
    usable_ = registered_ || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }
  ~WindowClass() {
    if (registered_) UnregisterClassW(kClassName, ThisModule());
  }
  bool Usable() const { return usable_; }

 private:
  bool registered_ = false;
  bool usable_ = false;
};

bool ClassRegistered() {
  static const WindowClass windowClass;
  return windowClass.Usable();
}

// Marks a window of another thread; false when it is already marked.
bool MarkBeingDestroyed(HWND window) {
  std::lock_guard<std::mutex> guard(g_markMutex);
  if (IsBeingDestroyed(window)) return false;
  return SetPropW(window, kBeingDestroyedName, reinterpret_cast<HANDLE>(1)) != 0;
}

}  // namespace

UINT DestroyRequestMessage() {
  static const UINT message = RegisterWindowMessageW(kDestroyRequestName);
  return message;
}

bool IsHiddenWindow(HWND window) {
  wchar_t name[std::size(kClassName) + 1] = {};
  return GetClassNameW(window, name, static_cast<int>(std::size(name))) > 0 && lstrcmpW(name, kClassName) == 0;
}

bool IsBeingDestroyed(HWND window) { return GetPropW(window, kBeingDestroyedName) != nullptr; }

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
  if (proc == nullptr || !ClassRegistered()) return 0;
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

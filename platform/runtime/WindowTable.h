#pragma once
// Every window of the process, in slots found by the handle alone.
//
// A handle carries its slot's index (low half) and the slot's generation at
// creation (high half). Destroying the window moves the generation on, so an
// old handle no longer matches even when the slot holds a newer window. A
// slot whose generation would wrap is retired, so no handle is ever given
// out twice. Guarded by the runtime's mutex, like the rest of its state.
#include <cstddef>
#include <memory>
#include <vector>

#include "zymplatform.h"

namespace zymrt {

struct ThreadQueue;

// A window's procedure, data and owner never change while it exists.
struct Window {
  zymWndProc proc;
  void* userData;
  std::shared_ptr<ThreadQueue> owner;
};

class WindowTable {
 public:
  // The new window's handle; 0 when no handle is left.
  zymHWND Add(Window window);
  Window* Find(zymHWND handle) {
    const zymHWND index = (handle & kIndexMask) - 1;  // wraps for 0, which is never a handle
    if (index >= slots_.size()) return nullptr;
    Slot& slot = slots_[index];
    return slot.live && slot.generation == handle >> kIndexBits ? &slot.window : nullptr;
  }
  // False when there is no such window.
  bool Remove(zymHWND handle);
  // Removes every window of the queue.
  void RemoveOwnedBy(const ThreadQueue* queue);

 private:
  struct Slot {
    Window window;
    zymHWND generation = 1;
    bool live = false;
  };
  static constexpr unsigned kIndexBits = sizeof(zymHWND) * 4;
  static constexpr zymHWND kIndexMask = (zymHWND{1} << kIndexBits) - 1;

  void Release(size_t index);

  std::vector<Slot> slots_;
  std::vector<size_t> free_;  // slots ready for a new window
};

}  // namespace zymrt

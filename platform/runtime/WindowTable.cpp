/*
 * Hands out window handles from reusable slots, each packing slot index + 1 with the slot's
 * generation, and releases slots by moving their generation on.
 */
#include "platform/runtime/WindowTable.h"

namespace zymrt {

zymHWND WindowTable::Add(Window window) {
  size_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    // Index + 1 goes into the handle, so that no handle is 0.
    if (slots_.size() >= kIndexMask) return 0;
    index = slots_.size();
    slots_.emplace_back();
  }
  Slot& slot = slots_[index];
  slot.window = std::move(window);
  slot.live = true;
  return (slot.generation << kIndexBits) | static_cast<zymHWND>(index + 1);
}

bool WindowTable::Remove(zymHWND handle) {
  // Find checks liveness and generation, so a stale handle releases nothing.
  if (Find(handle) == nullptr) return false;
  Release((handle & kIndexMask) - 1);
  return true;
}

void WindowTable::RemoveOwnedBy(const ThreadQueue* queue) {
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].live && slots_[i].window.owner.get() == queue) Release(i);
}

void WindowTable::Release(size_t index) {
  Slot& slot = slots_[index];
  slot.window = Window{};
  slot.live = false;
  if (slot.generation == kIndexMask) return;  // retired: its handles are all used
  // After this, every earlier handle to the slot fails Find.
  ++slot.generation;
  free_.push_back(index);
}

}  // namespace zymrt

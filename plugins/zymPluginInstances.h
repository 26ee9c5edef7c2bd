#pragma once
// The registry of live plug-in instances. An instance's handle is its own
// address. Look-ups take the registry's shared lock, insertion and removal
// its exclusive lock; instances are destroyed outside the lock.
#include <cstdint>
#include <functional>

namespace zym {

class TzymPlugin;

// False once the library is being unloaded.
bool PluginRegistryExists();
bool RegisterPluginInstance(TzymPlugin* instance);
// Takes the instance out of the registry without destroying it; none when
// no live instance has that handle. The caller then owns the registry's
// hold on it and gives it up with ReleasePluginInstance.
TzymPlugin* UnregisterPluginInstance(uintptr_t handle);

// An instance is held by the registry and by every export call inside it;
// it is deleted when the last hold goes, so an instance freed while calls
// are inside lives until they have left.
// The live instance with that handle, held for the caller; or none.
TzymPlugin* HoldPluginInstance(uintptr_t handle);
// Gives one hold up, deleting the instance when it was the last.
void ReleasePluginInstance(TzymPlugin* instance);
// Export calls inside an instance (of a registered one, or one held by its free).
int32_t CallsInside(const TzymPlugin& instance);

// One export call's hold, released on every path.
class TInstanceHold {
 public:
  explicit TInstanceHold(uintptr_t handle) : instance_(HoldPluginInstance(handle)) {}
  ~TInstanceHold() {
    if (instance_) ReleasePluginInstance(instance_);
  }
  TInstanceHold(const TInstanceHold&) = delete;
  TInstanceHold& operator=(const TInstanceHold&) = delete;
  TzymPlugin* get() const { return instance_; }
  TzymPlugin* operator->() const { return instance_; }
  explicit operator bool() const { return instance_ != nullptr; }

 private:
  TzymPlugin* instance_;
};
// Calls Fn for every instance while the registry is held shared.
void ForEachPluginInstance(const std::function<void(TzymPlugin&)>& fn);

// Procedures run once when the host announces library shutdown.
void AddShutdownCallback(void (*procedure)());
// Runs and forgets them; false when there were none.
bool RunShutdownCallbacks();

}  // namespace zym

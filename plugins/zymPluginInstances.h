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
// The live instance with that handle, or none.
TzymPlugin* FindPluginInstance(uintptr_t handle);
bool RegisterPluginInstance(TzymPlugin* instance);
// Takes the instance out of the registry without destroying it; none when
// no live instance has that handle.
TzymPlugin* UnregisterPluginInstance(uintptr_t handle);
// Calls Fn for every instance while the registry is held shared.
void ForEachPluginInstance(const std::function<void(TzymPlugin&)>& fn);

// Procedures run once when the host announces library shutdown.
void AddShutdownCallback(void (*procedure)());
// Runs and forgets them; false when there were none.
bool RunShutdownCallbacks();

}  // namespace zym

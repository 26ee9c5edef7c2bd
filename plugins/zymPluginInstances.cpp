/*
 * Keeps the process-wide list of live plug-in instances, made by a static object when the library
 * loads and destroyed at unload together with any instances still in it. Look-ups take the shared
 * lock and raise the instance's ExportHolds under it, so a concurrent UnregisterPluginInstance
 * cannot take it out unseen; whoever drops the count to zero deletes it. Shutdown procedures sit
 * in a separate list made on first use and taken whole when run.
 */
#include "plugins/zymPluginInstances.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "common/zymThreadObjects.h"
#include "plugins/zymFormsStub.h"
#include "plugins/zymPluginModule.h"

namespace zym {

namespace {
using TPluginList = TThreadObjectList<TzymPlugin>;

// Null before load and after unload; every entry point checks it first.
std::atomic<TPluginList*> gInstances{nullptr};

using TShutdownList = std::vector<void (*)()>;
std::atomic<TShutdownList*> gShutdownCallbacks{nullptr};
std::mutex gShutdownCreation;

// Library life: the registry exists from load to unload; instances the host
// left behind are destroyed at unload.
struct LibraryLifetime {
  LibraryLifetime() {
    CreateFormsSupport();
    gInstances = new TPluginList(false);
  }
  // Exchanging first makes every later look-up and registration fail; the remaining instances are
  // taken out under the write lock and deleted after it is released, whatever holds they still
  // have.
  ~LibraryLifetime() {
    delete gShutdownCallbacks.exchange(nullptr);
    TPluginList* instances = gInstances.exchange(nullptr);
    if (!instances) return;
    std::vector<TzymPlugin*> left;
    {
      TObjectList<TzymPlugin>* list = instances->LockList();
      for (TzymPlugin* p : *list) left.push_back(p);
      list->Clear();
      instances->UnlockWrite();
    }
    for (TzymPlugin* p : left) try {
        delete p;
      } catch (...) {
      }
    delete instances;
  }
} gLibrary;

TzymPlugin* FindLocked(TObjectList<TzymPlugin>& list, uintptr_t handle) {
  for (TzymPlugin* p : list)
    if (p->ModulePluginHandle == handle) return p;
  return nullptr;
}
}  // namespace

bool PluginRegistryExists() { return gInstances.load() != nullptr; }

TzymPlugin* HoldPluginInstance(uintptr_t handle) {
  TPluginList* instances = gInstances;
  if (!instances || handle == 0) return nullptr;
  TObjectList<TzymPlugin>* list = instances->LockRead();
  TzymPlugin* const found = FindLocked(*list, handle);
  if (found) ++found->ExportHolds;  // under the lock: a free cannot take it out meanwhile
  instances->UnlockRead();
  return found;
}

void ReleasePluginInstance(TzymPlugin* instance) {
  // fetch_sub returns the old count: 2 becomes 1 and returns, 1 becomes 0 and the instance is
  // deleted.
  if (instance->ExportHolds.fetch_sub(1) != 1) return;
  try {
    delete instance;
  } catch (...) {
  }
}

int32_t CallsInside(const TzymPlugin& instance) { return instance.ExportHolds.load() - 1; }

bool RegisterPluginInstance(TzymPlugin* instance) {
  TPluginList* instances = gInstances;
  if (!instances) return false;
  instances->Add(instance);
  return true;
}

TzymPlugin* UnregisterPluginInstance(uintptr_t handle) {
  TPluginList* instances = gInstances;
  // Handle 0 or an unknown handle gives null, so a repeated free finds nothing.
  if (!instances || handle == 0) return nullptr;
  TzymPlugin* removed = nullptr;
  TObjectList<TzymPlugin>* list = instances->LockRead();
  if (FindLocked(*list, handle)) {
    // Promotion: another writer may run while we wait, so look again.
    list = instances->LockWrite();
    removed = FindLocked(*list, handle);
    if (removed) list->Extract(removed);
    instances->UnlockWrite();
  }
  instances->UnlockRead();
  return removed;
}

void ForEachPluginInstance(const std::function<void(TzymPlugin&)>& fn) {
  TPluginList* instances = gInstances;
  if (!instances) return;
  TObjectList<TzymPlugin>* list = instances->LockRead();
  try {
    for (TzymPlugin* p : *list) fn(*p);
  } catch (...) {
    // The shared lock is released before the exception from fn goes on.
    instances->UnlockRead();
    throw;
  }
  instances->UnlockRead();
}

void AddShutdownCallback(void (*procedure)()) {
  std::lock_guard<std::mutex> guard(gShutdownCreation);
  if (!gShutdownCallbacks) gShutdownCallbacks = new TShutdownList;
  gShutdownCallbacks.load()->push_back(procedure);
}

bool RunShutdownCallbacks() {
  // Exchange takes the list, so the callbacks run once; a second call finds null and returns
  // false.
  std::unique_ptr<TShutdownList> callbacks(gShutdownCallbacks.exchange(nullptr));
  if (!callbacks) return false;
  for (auto procedure : *callbacks) try {
      procedure();
    } catch (...) {
    }
  return true;
}

}  // namespace zym

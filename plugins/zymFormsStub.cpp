/*
 * Keeps a mutex-guarded list of the library's live data modules and answers the global component
 * finder from it; list and finder registration share one function-local static, created by the
 * first call to any of the three public functions.
 */
#include "plugins/zymFormsStub.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/AnsiText.h"
#include "classes/ClassRegistry.h"
#include "classes/DataModule.h"

namespace zym {

namespace {
class TLiveDataModules {
 public:
  TLiveDataModules()
      : cookie_(RegisterFindGlobalComponent([this](std::string_view name) { return Find(name); })) {}
  ~TLiveDataModules() { UnregisterFindGlobalComponent(cookie_); }

  void Add(TDataModule* module) {
    std::lock_guard<std::mutex> guard(lock_);
    modules_.push_back(module);
  }
  void Remove(TDataModule* module) {
    std::lock_guard<std::mutex> guard(lock_);
    // Every entry of Module is erased, so a module added twice leaves at once.
    modules_.erase(std::remove(modules_.begin(), modules_.end(), module), modules_.end());
  }
  TComponent* Find(std::string_view name) {
    // Names are compared lowercased, so the first added module whose name matches in any case
    // wins.
    const std::string key = AnsiLowerCase(name);
    std::lock_guard<std::mutex> guard(lock_);
    for (TDataModule* m : modules_)
      if (AnsiLowerCase(m->Name()) == key) return m;
    return nullptr;
  }

 private:
  std::mutex lock_;
  std::vector<TDataModule*> modules_;
  int cookie_;
};

TLiveDataModules& LiveDataModules() {
  static TLiveDataModules modules;
  return modules;
}
}  // namespace

void CreateFormsSupport() { LiveDataModules(); }

void AddDataModule(TDataModule* module) { LiveDataModules().Add(module); }
void RemoveDataModule(TDataModule* module) { LiveDataModules().Remove(module); }

}  // namespace zym

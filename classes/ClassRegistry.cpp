/*
 * Keeps a process-wide list of class descriptions found by name through SameText, and a list of
 * component finders each held under a numbered cookie, both guarded by one mutex. Registering the
 * same description twice does nothing, while a different one whose name matches throws.
 * FindGlobalComponent copies the finders under the lock and calls them after releasing it, in
 * registration order, returning the first non-null result.
 */
#include "classes/ClassRegistry.h"

#include <mutex>
#include <vector>

#include "base/zymFormat.h"
#include "classes/ClassesErrors.h"
#include "classes/SameText.h"

namespace zym {
namespace {

struct Registry {
  std::mutex lock;
  std::vector<const TClassInfo*> classes;
  std::vector<std::pair<int, TFindGlobalComponent>> finders;
  int nextCookie = 1;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// The caller holds r.lock; the first match in registration order wins.
const TClassInfo* FindLocked(Registry& r, std::string_view name) {
  for (const TClassInfo* c : r.classes)
    if (SameText(c->Name(), name)) return c;
  return nullptr;
}

}  // namespace

void RegisterClass(const TClassInfo& type) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  const TClassInfo* existing = FindLocked(r, type.Name());
  if (existing == &type) return;
  if (existing) throw EComponentError(Format("A class named %s already exists", type.Name().c_str()));
  r.classes.push_back(&type);
}

void UnRegisterClass(const TClassInfo& type) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  std::erase(r.classes, &type);
}

const TClassInfo* GetClass(std::string_view name) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  return FindLocked(r, name);
}

const TClassInfo& FindClass(std::string_view name) {
  const TClassInfo* c = GetClass(name);
  // %.*s with the size prints the view, which need not end in a null.
  if (!c) throw EClassNotFound(Format("Class %.*s not found", static_cast<int>(name.size()), name.data()));
  return *c;
}

int RegisterFindGlobalComponent(TFindGlobalComponent finder) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  r.finders.emplace_back(r.nextCookie, std::move(finder));
  // Returns the cookie, then advances it: the first finder gets 1, the second 2.
  return r.nextCookie++;
}

void UnregisterFindGlobalComponent(int cookie) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  std::erase_if(r.finders, [cookie](const auto& f) { return f.first == cookie; });
}

TComponent* FindGlobalComponent(std::string_view name) {
  std::vector<TFindGlobalComponent> finders;
  {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    for (const auto& f : r.finders) finders.push_back(f.second);
  }
  for (const auto& f : finders)
    if (TComponent* c = f(name)) return c;
  return nullptr;
}

}  // namespace zym

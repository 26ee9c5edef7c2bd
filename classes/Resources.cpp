/*
 * Keeps a process-wide table of registered resources under a mutex. Lookups search it by
 * case-insensitive name before falling back to the module's own resources.
 */
#include "classes/Resources.h"

#include <mutex>
#include <string>
#include <vector>

#include "base/zymFormat.h"
#include "classes/ClassesErrors.h"
#include "classes/SameText.h"
#include "platform/ModuleResources.h"

namespace zym {
namespace {

struct Entry {
  std::string name;
  // This is a view, not a copy, so the registered bytes must outlive every lookup.
  std::span<const uint8_t> data;
};

struct Table {
  std::mutex lock;
  std::vector<Entry> entries;
};

Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

bool RegisterResource(const char* name, const uint8_t* data, size_t size) {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  t.entries.push_back(Entry{name, std::span<const uint8_t>(data, size)});
  // Duplicate names are appended, and lookups return the earliest match.
  return true;
}

std::optional<std::span<const uint8_t>> FindResource(std::string_view name) {
  {
    // The scoped lock is released before the module lookup below.
    Table& t = TheTable();
    std::lock_guard guard(t.lock);
    for (const Entry& e : t.entries)
      if (SameText(e.name, name)) return e.data;
  }
  return FindModuleResource(name);
}

std::span<const uint8_t> LoadResource(std::string_view name) {
  auto found = FindResource(name);
  if (!found) throw EResNotFound(Format("Resource %.*s not found", static_cast<int>(name.size()), name.data()));
  return *found;
}

}  // namespace zym

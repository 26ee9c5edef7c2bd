#include "platform/ini/IniFileLock.h"

#include <cstdlib>
#include <map>

#include "base/zymFormat.h"
#include "platform/AnsiText.h"
#include "platform/FileLock.h"

namespace zym {

namespace {

// File names are limited in length; a longer lock name keeps its start and
// gets a hash of the whole name, so distinct files keep distinct locks.
constexpr size_t kMaxFileNamePart = 200;

std::string FitFileName(const std::string& name) {
  if (name.size() <= kMaxFileNamePart) return name;
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return name.substr(0, kMaxFileNamePart - 9) + Format("_%08X", hash);
}

// Lock files live where every process sharing an INI file finds them.
std::string LockFolder() {
  const char* dir = std::getenv("ZYM_LOCK_DIR");
  return (dir && *dir) ? std::string(dir) : std::string("/tmp");
}

// Locks this thread holds, with their depth: flock would make a second
// take by the same thread wait for itself.
thread_local std::map<std::string, int> heldByThisThread;

}  // namespace

std::string IniFileLockName(std::string_view iniPath) {
  std::string name = AnsiLowerCase(iniPath);
  for (char& c : name)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) c = '_';
  return name;
}

class IniFileLock::Held {
 public:
  explicit Held(const std::string& name) : lock(LockFolder() + "/Optex_MMF_" + FitFileName(name)) {}
  FileLock lock;
};

IniFileLock::IniFileLock(std::string_view iniPath) : name_(IniFileLockName(iniPath)) {
  int& depth = heldByThisThread[name_];
  if (depth == 0) {
    try {
      held_ = std::make_unique<Held>(name_);
    } catch (...) {
      heldByThisThread.erase(name_);
      throw;
    }
  }
  ++depth;
}

IniFileLock::~IniFileLock() {
  auto it = heldByThisThread.find(name_);
  if (it != heldByThisThread.end() && --it->second == 0) heldByThisThread.erase(it);
  held_.reset();
}

}  // namespace zym

#include "platform/ini/IniFileLock.h"

#include <cstdlib>
#include <map>

#include "platform/FileLock.h"

namespace zym {

namespace {

// Lock files live where every process sharing an INI file finds them.
std::string LockFolder() {
  const char* dir = std::getenv("ZYM_LOCK_DIR");
  return (dir && *dir) ? std::string(dir) : std::string("/tmp");
}

// Locks this thread holds, with their depth: flock would make a second
// take by the same thread wait for itself.
thread_local std::map<std::string, int> heldByThisThread;

}  // namespace

class IniFileLock::Held {
 public:
  explicit Held(const std::string& name) : lock(LockFolder() + "/" + IniFileLockObjectName(name)) {}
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

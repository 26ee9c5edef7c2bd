// The INI pass lock on Windows: a named mutex "Optex_MMF_<name>" in the
// session's namespace, which every process that opens the same name shares.
// A mutex counts the takes of its owning thread, so a thread may take it
// again; a mutex left by a process that ended is taken over.
#include "platform/ini/IniFileLock.h"

#include <windows.h>

#include "base/zymFormat.h"
#include "platform/win32/WideNames.h"
#include "platform/FileLock.h"

namespace zym {

class IniFileLock::Held {
 public:
  explicit Held(const std::string& name) {
    const std::string objectName = IniFileLockObjectName(name);
    mutex_ = ::CreateMutexW(nullptr, FALSE, win32::WideName(objectName).c_str());
    if (mutex_ == nullptr)
      throw EFileError(Format("Cannot create the lock \"%s\": error %lu", objectName.c_str(), ::GetLastError()));
    const DWORD result = ::WaitForSingleObject(mutex_, INFINITE);
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) {
      ::CloseHandle(mutex_);
      throw EFileError(Format("Cannot take the lock \"%s\": error %lu", objectName.c_str(), ::GetLastError()));
    }
  }
  ~Held() {
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  HANDLE mutex_ = nullptr;
};

IniFileLock::IniFileLock(std::string_view iniPath)
    : name_(IniFileLockName(iniPath)), held_(std::make_unique<Held>(name_)) {}

IniFileLock::~IniFileLock() = default;

}  // namespace zym

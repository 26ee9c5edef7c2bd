#pragma once
// The lock that one pass over an INI file holds, from before the file is
// read until after it is written back, so that processes sharing the file
// do not interleave their passes. Waiting has no time limit. A thread that
// holds the lock of a file may take it again.
#include <memory>
#include <string>
#include <string_view>

namespace zym {

// The lock's name: the INI file path in lower case, every character other
// than "0" to "9" and "a" to "z" replaced by "_".
std::string IniFileLockName(std::string_view iniPath);

// The name of the system object (lock file or named mutex) behind a lock
// name: "Optex_MMF_" and the name; a name too long for the system keeps its
// start and gets a hash of the whole, so distinct files keep distinct locks.
std::string IniFileLockObjectName(const std::string& lockName);

class IniFileLock {
 public:
  explicit IniFileLock(std::string_view iniPath);
  ~IniFileLock();
  IniFileLock(const IniFileLock&) = delete;
  IniFileLock& operator=(const IniFileLock&) = delete;

 private:
  class Held;
  std::string name_;
  std::unique_ptr<Held> held_;  // none while the thread already held it
};

}  // namespace zym

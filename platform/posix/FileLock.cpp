#include "platform/FileLock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/zymFormat.h"

namespace zym {

namespace {

[[noreturn]] void RaiseFileError(const char* what, const std::string& path) {
  throw EFileError(Format("Cannot %s file \"%s\": %s", what, path.c_str(), std::strerror(errno)));
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

FileLock::FileLock(const std::string& lockPath) {
  // A read-only descriptor is enough for flock, so a lock file made by
  // another user with a narrower mode still serves. O_NOFOLLOW keeps a
  // planted symbolic link from redirecting the creation.
  // Opening before creating lets a lock file made by another user serve even
  // where a shared sticky folder refuses O_CREAT on files of others.
  fd_ = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0 && errno == ENOENT) fd_ = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) RaiseFileError("open the lock", lockPath);
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int saved = errno;
    ::close(fd_);
    errno = saved;
    RaiseFileError("lock", lockPath);
  }
}

FileLock::~FileLock() {
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

// mkostemp's names: the file's name, a dot and six letters or digits.
bool IsAtomicWriteTemporary(std::string_view fileName, std::string_view baseName) {
  constexpr size_t kSuffix = 6;
  if (fileName.size() != baseName.size() + 1 + kSuffix || fileName.substr(0, baseName.size()) != baseName ||
      fileName[baseName.size()] != '.')
    return false;
  for (char c : fileName.substr(baseName.size() + 1))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

void WriteFileAtomically(const std::string& path, const std::string& data) {
  mode_t mode = 0644;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;

  std::string temp = path + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) RaiseFileError("create a temporary", temp);
  bool ok = WriteAll(fd, data.data(), data.size()) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return;
  if (ok) saved = errno;
  ::unlink(temp.c_str());
  errno = saved;
  RaiseFileError("write", path);
}

bool ReadWholeFile(const std::string& path, std::string& data) {
  data.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    RaiseFileError("open", path);
  }
  char buf[16384];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r == 0) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      ::close(fd);
      errno = saved;
      RaiseFileError("read", path);
    }
    data.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  return true;
}

}  // namespace zym

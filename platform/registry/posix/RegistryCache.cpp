#include "platform/registry/posix/RegistryCache.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>

#include "base/zymFormat.h"
#include "platform/FileLock.h"

namespace zym {

namespace {

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, RegFileSnapshot> files;
};

// Destroyed with the library that holds it: a host that loads and unloads
// the plug-in must not be left with the parsed files of every load.
Cache& TheCache() {
  static Cache cache;
  return cache;
}

RegFileSnapshot Kept(const std::string& path) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> guard(cache.mutex);
  auto it = cache.files.find(path);
  return it == cache.files.end() ? nullptr : it->second;
}

RegFileSnapshot Keep(const std::string& path, RegFileContents contents) {
  auto snapshot = std::make_shared<const RegFileContents>(std::move(contents));
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> guard(cache.mutex);
  cache.files[path] = snapshot;
  return snapshot;
}

// Gives the file a modification time later than after, to the nanosecond.
void SetLaterTime(const std::string& path, long long afterNs) {
  const long long ns = afterNs + 1;
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    throw EFileError(Format("Cannot set the time of file \"%s\": %s", path.c_str(), std::strerror(errno)));
}

}  // namespace

RegFileIdentity RegFileIdentityOf(const std::string& path) {
  struct stat st;
  RegFileIdentity id;
  if (::stat(path.c_str(), &st) != 0) return id;
  id.exists = true;
  id.regular = S_ISREG(st.st_mode);
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return id;
}

RegFileSnapshot ReadRegFile(const std::string& path, const RegFileIdentity& now) {
  RegFileSnapshot kept = Kept(path);
  if (kept && kept->identity == now) return kept;
  // Read after the identity was taken: should the file change in between,
  // the contents are newer than the identity says and the next look reads
  // them again, which costs a read but never gives old contents.
  RegFileContents contents;
  contents.identity = now;
  std::string text;
  if (ReadWholeFile(path, text)) contents.top = ParseRegText(text);
  return Keep(path, std::move(contents));
}

RegFileSnapshot KeepRegFile(const std::string& path, RegKey top, const RegFileIdentity& replaced) {
  RegFileContents contents;
  contents.identity = RegFileIdentityOf(path);
  if (replaced.exists && contents.identity.mtimeNs <= replaced.mtimeNs) {
    SetLaterTime(path, replaced.mtimeNs);
    contents.identity = RegFileIdentityOf(path);
  }
  contents.top = std::move(top);
  return Keep(path, std::move(contents));
}

}  // namespace zym

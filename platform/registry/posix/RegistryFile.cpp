#include "platform/registry/posix/RegistryFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileLock.h"

namespace zym {

namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool MakeFolders(const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (folder.empty() || folder == "/" || folder == ".") return false;
  if (!MakeFolders(FolderOf(folder))) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

RegistryFile::RegistryFile(std::string path, std::string rootName)
    : path_(std::move(path)), rootName_(std::move(rootName)) {}

RegistryFile::Identity RegistryFile::CurrentIdentity() const {
  struct stat st;
  Identity id;
  if (::stat(path_.c_str(), &st) != 0) return id;
  id.exists = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return id;
}

bool RegistryFile::Usable() {
  std::string folder = FolderOf(path_);
  if (!MakeFolders(folder)) return false;
  struct stat st;
  if (::stat(path_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || ::access(path_.c_str(), R_OK | W_OK) != 0) return false;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;  // the rename needs the folder
  try {
    Root();
    return true;
  } catch (const EzymError&) {
    return false;
  }
}

void RegistryFile::Reload() {
  Identity id = CurrentIdentity();
  if (haveLoaded_ && id == loaded_) return;
  std::string text;
  RegKey top;
  if (ReadWholeFile(path_, text)) top = ParseRegText(text);
  top_ = std::move(top);
  loaded_ = id;
  haveLoaded_ = true;
}

RegKey& RegistryFile::RootOf(RegKey& top) { return top.CreatePath({rootName_}); }

const RegKey& RegistryFile::Root() {
  Reload();
  return RootOf(top_);
}

void RegistryFile::Modify(const std::function<void(RegKey& root)>& change) {
  FileLock lock(path_ + ".lock");
  Reload();
  RegKey changed = top_;
  change(RootOf(changed));
  WriteFileAtomically(path_, FormatRegText(changed));
  top_ = std::move(changed);
  loaded_ = CurrentIdentity();
}

}  // namespace zym

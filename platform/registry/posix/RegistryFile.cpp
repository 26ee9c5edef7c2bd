/*
 * Implements RegistryFile: the root's file lives at path_, its contents come through the
 * process-wide cache, and each change is written under a lock file at path_ plus ".lock". Refresh
 * and Modify replace contents_ with a new snapshot. A batch holds the lock from BeginBatch to
 * EndBatch, keeps its changes in memory and writes them once at the end.
 */
#include "platform/registry/posix/RegistryFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileLock.h"

namespace zym {

namespace {

// A path with no slash gives ".", and "/x" gives an empty string, which MakeFolders refuses.
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Creates missing parents first, with mode 0700; EEXIST is accepted because another process may
// create the same folder in between. An existing non-folder fails.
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

bool RegistryFile::Usable() {
  std::string folder = FolderOf(path_);
  if (!MakeFolders(folder)) return false;
  if (HasStaleTemporaries(path_)) {
    FileLock lock(path_ + ".lock");
    RemoveLeftovers();
  }
  const RegFileIdentity now = RegFileIdentityOf(path_);
  // An existing file that is not a plain file, or cannot be both read and written, makes the root
  // unusable; a missing file is accepted, as the first change creates it.
  if (now.exists && (!now.regular || ::access(path_.c_str(), R_OK | W_OK) != 0)) return false;
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;  // the rename needs the folder
  try {
    TakeContents(now);
    return true;
  } catch (const EzymError&) {
    return false;
  }
}

void RegistryFile::Refresh() { TakeContents(RegFileIdentityOf(path_)); }

void RegistryFile::TakeContents(const RegFileIdentity& now) {
  if (contents_ && contents_->identity == now) return;
  contents_ = ReadRegFile(path_, now);
}

const RegKey& RegistryFile::Root() const {
  static const RegKey empty;
  const RegKey* root = contents_ ? contents_->top.FindPath({rootName_}) : nullptr;
  return root != nullptr ? *root : empty;
}

void RegistryFile::Modify(const std::function<void(RegKey& root)>& change) {
  if (batchLock_) {
    // Inside a batch the lock is held and the contents were read under it, so the change goes to a
    // copy kept only in memory; the identity stays the one read, and the new snapshot makes
    // Contents differ.
    RegKey changed = contents_->top;
    change(changed.CreatePath({rootName_}));
    contents_ = std::make_shared<const RegFileContents>(RegFileContents{contents_->identity, std::move(changed)});
    batchChanged_ = true;
    return;
  }
  FileLock lock(path_ + ".lock");
  RemoveLeftovers();
  Refresh();
  RegKey changed = contents_->top;
  change(changed.CreatePath({rootName_}));
  WriteFileAtomically(path_, FormatRegText(changed));
  // The identity of the file just replaced lets the cache give the new file a later modification
  // time.
  contents_ = KeepRegFile(path_, std::move(changed), contents_->identity);
}

void RegistryFile::BeginBatch() {
  if (batchLock_) return;
  batchLock_ = std::make_unique<FileLock>(path_ + ".lock");
  RemoveLeftovers();
  Refresh();
  batchBase_ = contents_->identity;
  batchChanged_ = false;
}

void RegistryFile::EndBatch() {
  if (!batchLock_) return;
  // Moving the lock into a local releases it on every return, also when writing raises.
  const std::unique_ptr<FileLock> lock = std::move(batchLock_);
  if (!batchChanged_) return;
  batchChanged_ = false;
  RegKey changed = contents_->top;
  const std::string text = FormatRegText(changed);
  // On failure the file is as it was: forget the batch's changes.
  contents_ = nullptr;
  WriteFileAtomically(path_, text);
  // contents_ was cleared, so the identity of the file the batch started from comes from
  // batchBase_.
  contents_ = KeepRegFile(path_, std::move(changed), batchBase_);
}

void RegistryFile::RemoveLeftovers() { RemoveStaleTemporaries(path_); }

}  // namespace zym

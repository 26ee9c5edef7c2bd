#pragma once
// The registry files of the process as last read, shared by every accessor
// of a file. A file is read and parsed again only when its identity (device,
// inode), its size or its modification time (to the nanosecond) changed.
//
// A file is always replaced, never rewritten in place, so a change gives it
// another inode than the file it replaced. An inode number freed by one
// replacement may come back with a later one, though, and within one tick
// of the file system's clock with the same time: so every replacement is
// given a later modification time than the file it replaced, and no
// identity ever comes back.
#include <memory>
#include <string>
#include <sys/types.h>

#include "platform/registry/RegText.h"

namespace zym {

struct RegFileIdentity {
  bool exists = false;
  bool regular = false;  // a plain file, not a folder or a device
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtimeNs = 0;
  bool operator==(const RegFileIdentity&) const = default;
};

struct RegFileContents {
  RegFileIdentity identity;
  RegKey top;  // every root the file holds
};

using RegFileSnapshot = std::shared_ptr<const RegFileContents>;

// The identity of the file at path now (one stat).
RegFileIdentity RegFileIdentityOf(const std::string& path);

// The contents of the file whose identity is now: the kept contents while
// they are of that identity, otherwise the file read and parsed again.
// Raises EFileError or ERegistryFormat.
RegFileSnapshot ReadRegFile(const std::string& path, const RegFileIdentity& now);

// Keeps what this process has just written over the file whose identity was
// replaced, with the lock on the file still held. Raises EFileError when
// the new file cannot be given a later time.
RegFileSnapshot KeepRegFile(const std::string& path, RegKey top, const RegFileIdentity& replaced);

}  // namespace zym

#pragma once
// One registry root kept in one text file. Every change is made under a
// lock file that other processes honour: the file is read again under the
// lock, changed in memory and replaced atomically, so concurrent writers
// never lose each other's changes. Readers take no lock; they see whole
// files only, because a file is always replaced, never rewritten in place.
#include <functional>
#include <string>
#include <sys/types.h>

#include "platform/registry/RegText.h"

namespace zym {

class RegistryFile {
 public:
  RegistryFile(std::string path, std::string rootName);

  // True when the file can be read and written (or created): a root that
  // cannot be written counts as a root that cannot be opened.
  bool Usable();

  // The root key as the file holds it now; read again only when the file
  // changed. Raises EFileError or ERegistryFormat.
  const RegKey& Root();

  // Runs change on the newest contents under the lock and writes the result.
  void Modify(const std::function<void(RegKey& root)>& change);

 private:
  struct Identity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const Identity&) const = default;
  };

  Identity CurrentIdentity() const;
  void Reload();
  RegKey& RootOf(RegKey& top);

  std::string path_;
  std::string rootName_;
  RegKey top_;
  Identity loaded_;
  bool haveLoaded_ = false;
};

}  // namespace zym

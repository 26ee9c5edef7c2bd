#pragma once
// One registry root kept in one text file. Every change is made under a
// lock file that other processes honour: the file is read again under the
// lock, changed in memory and replaced atomically, so concurrent writers
// never lose each other's changes. Readers take no lock; they see whole
// files only, because a file is always replaced, never rewritten in place.
//
// Reads are served from the contents taken at the last Refresh or change;
// the parsed file is shared with the other accessors of the process and
// kept while the file is unchanged (see RegistryCache.h).
#include <functional>
#include <memory>
#include <string>

#include "platform/FileLock.h"

#include "platform/registry/posix/RegistryCache.h"

namespace zym {

class RegistryFile {
 public:
  RegistryFile(std::string path, std::string rootName);

  // True when the file can be read and written (or created): a root that
  // cannot be written counts as a root that cannot be opened. Refreshes.
  bool Usable();

  // Takes the file's newest contents: one look at the file, which is read
  // again only when it changed. Raises EFileError or ERegistryFormat.
  void Refresh();

  // The root key as of the last Refresh or Modify.
  const RegKey& Root() const;
  // The contents Root belongs to; another one whenever Root may have changed.
  const RegFileSnapshot& Contents() const { return contents_; }

  // Runs change on the newest contents under the lock and writes the result;
  // in a batch the result is kept until EndBatch.
  void Modify(const std::function<void(RegKey& root)>& change);

  // A batch of changes becomes one replacement of the file: the lock is
  // taken at its start and held to its end, when what changed is written.
  // Reads in the batch see its changes.
  void BeginBatch();
  void EndBatch();

 private:
  void TakeContents(const RegFileIdentity& now);
  // Under the lock: temporaries a killed writer left go.
  void RemoveLeftovers();

  std::string path_;
  std::string rootName_;
  RegFileSnapshot contents_;
  std::unique_ptr<FileLock> batchLock_;  // held while a batch is open
  RegFileIdentity batchBase_{};          // the file the batch started from
  bool batchChanged_ = false;
};

}  // namespace zym

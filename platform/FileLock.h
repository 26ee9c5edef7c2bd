#pragma once
// Exclusive lock shared between processes through a lock file. Every process
// that opens the same lock file path waits for the others; waiting has no
// time limit. Threads of one process also exclude each other, because each
// lock opens the file on its own.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/zymExceptions.h"

namespace zym {

// A file that could not be locked, read or written; the text names the file.
ZYM_DECLARE_ERROR(EFileError, EzymError);

class FileLock {
 public:
  // Creates the lock file when missing and waits until the lock is ours.
  // Raises EFileError when the lock file cannot be opened.
  explicit FileLock(const std::string& lockPath);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  intptr_t fd_ = -1;  // the lock file's descriptor (POSIX) or handle (Windows)
};

// Replaces the file at path with data so that a reader sees either the old
// or the new contents, never a part: the data goes to a temporary file beside
// it, which is flushed and renamed over the old one. The old file's access
// mode is kept. Raises EFileError on failure (the old file is then untouched).
void WriteFileAtomically(const std::string& path, const std::string& data);

// Removes what WriteFileAtomically leaves beside path when its process is
// killed between writing the temporary file and renaming it. Call it only
// while holding the lock under which the file is written, so that no
// temporary still being written is taken. True when there was any.
bool RemoveStaleTemporaries(const std::string& path);
// True when there is such a temporary (a look without the lock).
bool HasStaleTemporaries(const std::string& path);
// Whether a file of that name in the same folder is a temporary of
// WriteFileAtomically for the file named baseName.
bool IsAtomicWriteTemporary(std::string_view fileName, std::string_view baseName);

// Reads a whole file. Returns false when it does not exist; raises EFileError
// when it exists but cannot be read.
bool ReadWholeFile(const std::string& path, std::string& data);

}  // namespace zym

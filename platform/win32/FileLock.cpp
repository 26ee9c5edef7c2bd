/*
 * Provides file work on Windows: an exclusive lock held through an open handle, whole-file writes
 * that land by renaming a temporary file, and whole-file reads. Paths arrive as process code page
 * text and go to the wide system functions through WideName. Failures raise EFileError, which
 * carries the system error code. The one exception is a missing file in ReadWholeFile, which
 * returns false.
 */
#include "platform/FileLock.h"

#include <windows.h>

#include <vector>

#include "base/zymFormat.h"
#include "platform/win32/WideNames.h"

namespace zym {

namespace {

// The error code defaults to the last error at the call. Callers that close a handle first capture
// the code beforehand, because CloseHandle may overwrite it.
[[noreturn]] void RaiseFileError(const char* what, const std::string& path, DWORD error = ::GetLastError()) {
  throw EFileError(Format("Cannot %s file \"%s\": system error %lu", what, path.c_str(), error));
}

bool WriteAll(HANDLE file, const char* p, size_t n) {
  while (n > 0) {
    // WriteFile takes a DWORD count, so large buffers go in chunks of at most 1 GiB.
    const DWORD chunk = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD written = 0;
    // A write that reports zero bytes counts as a failure; otherwise the loop could spin forever.
    if (!::WriteFile(file, p, chunk, &written, nullptr) || written == 0) return false;
    p += written;
    n -= written;
  }
  return true;
}

// A name for the temporary file beside Path that no other writer uses.
std::string TemporaryName(const std::string& path) {
  // The process id keeps names apart across processes, and the interlocked counter keeps them
  // apart across threads.
  static volatile LONG counter = 0;
  return path + Format(".%lu.%ld.tmp", ::GetCurrentProcessId(), ::InterlockedIncrement(&counter));
}

}  // namespace

FileLock::FileLock(const std::string& lockPath) {
  HANDLE file = ::CreateFileW(win32::WideName(lockPath).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) RaiseFileError("open the lock", lockPath);
  OVERLAPPED whole{};
  // The range covers every offset the 64-bit file could have. With no fail-immediately flag, the
  // call waits until no other holder remains.
  if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    RaiseFileError("lock", lockPath, error);
  }
  fd_ = reinterpret_cast<intptr_t>(file);
}

// The unlock uses the same whole range as the constructor's lock.
FileLock::~FileLock() {
  HANDLE file = reinterpret_cast<HANDLE>(fd_);
  OVERLAPPED whole{};
  ::UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
  ::CloseHandle(file);
}

// TemporaryName's names: the file's name, ".<process>.<count>.tmp".
bool IsAtomicWriteTemporary(std::string_view fileName, std::string_view baseName) {
  constexpr std::string_view kEnd = ".tmp";
  if (fileName.size() <= baseName.size() + kEnd.size() + 4 || fileName.substr(0, baseName.size()) != baseName ||
      fileName.substr(fileName.size() - kEnd.size()) != kEnd || fileName[baseName.size()] != '.')
    return false;
  const std::string_view middle =
      fileName.substr(baseName.size() + 1, fileName.size() - baseName.size() - 1 - kEnd.size());
  const size_t dot = middle.find('.');
  // A dot at 0 means an empty process part, and a dot at the end means an empty count. For
  // example, "data.bin.4120.7.tmp" with base "data.bin" gives the middle "4120.7", which passes
  // this check and the digit loop.
  if (dot == 0 || dot == std::string_view::npos || dot + 1 == middle.size()) return false;
  for (size_t i = 0; i < middle.size(); ++i)
    if (i != dot && (middle[i] < '0' || middle[i] > '9')) return false;
  return true;
}

void WriteFileAtomically(const std::string& path, const std::string& data) {
  const std::string temp = TemporaryName(path);
  const std::wstring wideTemp = win32::WideName(temp);
  // CREATE_NEW with no sharing fails if the temporary already exists, so a name is never reused
  // over someone else's file.
  HANDLE file = ::CreateFileW(wideTemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) RaiseFileError("create a temporary", temp);
  bool ok = WriteAll(file, data.data(), data.size()) && ::FlushFileBuffers(file);
  // If ok is false, this is the write or flush error. It is read before CloseHandle can change it.
  DWORD error = ::GetLastError();
  ::CloseHandle(file);
  // The data is flushed before the rename, so the target is either the old file or the complete
  // new one.
  if (ok && ::MoveFileExW(wideTemp.c_str(), win32::WideName(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return;
  // A failed rename replaces the error code. The temporary file is deleted on every failure.
  if (ok) error = ::GetLastError();
  ::DeleteFileW(wideTemp.c_str());
  RaiseFileError("write", path, error);
}

bool ReadWholeFile(const std::string& path, std::string& data) {
  data.clear();
  HANDLE file = ::CreateFileW(win32::WideName(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A missing file or folder is not an error: it returns false, with data left empty.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    RaiseFileError("open", path, error);
  }
  char buf[16384];
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file, buf, sizeof buf, &read, nullptr)) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(file);
      RaiseFileError("read", path, error);
    }
    // A zero-byte read on success marks the end of the file.
    if (read == 0) break;
    data.append(buf, read);
  }
  ::CloseHandle(file);
  return true;
}

}  // namespace zym

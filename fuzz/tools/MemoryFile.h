#pragma once
// A fuzzer's octets behind a path that a reader of files can open (a memory
// file of this process), for the targets of plughost's file readers.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fuzzcapture {

class TMemoryFile {
 public:
  explicit TMemoryFile(const std::vector<uint8_t>& octets) : fd_(memfd_create("replay", 0)) {
    if (fd_ < 0) __builtin_trap();
    for (size_t done = 0; done < octets.size();) {
      const ssize_t n = write(fd_, octets.data() + done, octets.size() - done);
      if (n <= 0) __builtin_trap();
      done += static_cast<size_t>(n);
    }
  }
  ~TMemoryFile() { close(fd_); }
  TMemoryFile(const TMemoryFile&) = delete;
  TMemoryFile& operator=(const TMemoryFile&) = delete;
  std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

}  // namespace fuzzcapture

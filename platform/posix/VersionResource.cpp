// The file version of a module file on ELF systems: the version record in
// its section, read straight from the file.
#include "platform/VersionResource.h"

#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>

namespace zym {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

FileVersion ReadFileVersion(const std::string& fileName) noexcept {
  try {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileName, ec)) return {};
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
    if (!file) return {};
    return FindVersionRecord([f = file.get()](uint64_t offset, void* out, size_t size) {
      if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
      return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(out, 1, size, f) == size;
    });
  } catch (...) {  // out of memory while building a path: no version
    return {};
  }
}

}  // namespace zym

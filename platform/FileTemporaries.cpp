// Temporaries that a killed writer left beside the files it replaces.
#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/FileLock.h"

namespace zym {

namespace {

namespace fs = std::filesystem;

// Calls found(path) for each temporary of path; stops when it returns false.
template <class Found>
void EachTemporary(const std::string& path, Found found) {
  const fs::path file(path);
  const std::string base = file.filename().string();
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::error_code ec;
  try {
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (IsAtomicWriteTemporary(name, base) && !found(it->path())) return;
    }
  } catch (const std::exception&) {
    // A name the system cannot give as 8-bit text is no temporary of ours.
  }
}

}  // namespace

bool HasStaleTemporaries(const std::string& path) {
  bool any = false;
  EachTemporary(path, [&](const fs::path&) { return !(any = true); });
  return any;
}

bool RemoveStaleTemporaries(const std::string& path) {
  bool any = false;
  EachTemporary(path, [&](const fs::path& temporary) {
    std::error_code ec;
    any = fs::remove(temporary, ec) || any;
    return true;
  });
  return any;
}

}  // namespace zym

#pragma once
// The fixed file version of a module file, read once at construction. A file
// without version information, or one that cannot be read, gives 0.0.0.0 and
// Valid() false; nothing here raises.
#include <cstdint>
#include <string>

#include "platform/VersionResource.h"

namespace zym {

class TzymVersionInfo {
 public:
  explicit TzymVersionInfo(const std::string& fileName) noexcept;

  bool Valid() const { return version_.valid; }
  uint16_t Major() const { return version_.major; }
  uint16_t Minor() const { return version_.minor; }
  uint16_t Release() const { return version_.release; }
  uint16_t Build() const { return version_.build; }

  // major "." minor "." release "." build, e.g. "4.0.12.318"; "0.0.0.0" without a version.
  std::string FullVersion() const { return version_.Text(); }

 private:
  FileVersion version_;
};

}  // namespace zym

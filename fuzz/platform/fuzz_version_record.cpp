// The version reader over arbitrary bytes taken as a library file.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/VersionResource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zym::FileVersion v = zym::FindVersionRecord(std::span<const uint8_t>(data, size));
  if (!v.valid && (v.major | v.minor | v.release | v.build) != 0) __builtin_trap();
  return 0;
}

// Registry text reader: any input is either read or refused with
// ERegistryFormat; whatever is read writes back to a text that reads again
// to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry/RegText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  zym::RegKey top;
  try {
    top = zym::ParseRegText(text);
  } catch (const zym::ERegistryFormat&) {
    return 0;
  }
  std::string written = zym::FormatRegText(top);
  if (zym::FormatRegText(zym::ParseRegText(written)) != written) std::abort();
  return 0;
}

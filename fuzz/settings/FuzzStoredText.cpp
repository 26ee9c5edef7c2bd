// Stored texts and numbers come from files anyone may edit: any input
// decodes without fault, and every code page text survives encoding and
// decoding unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/zymStoredText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  zym::DecodeStoredText(text);
  zym::SettingsTextToFloat(text);
  zym::SettingsTextToInt(text);
  if (zym::DecodeStoredText(zym::EncodeStoredText(text)) != text) std::abort();
  return 0;
}

// Decodes arbitrary string-holder elements in every format version (the
// first byte picks the version and the key length); whatever a line decodes
// to, the stored form written for it decodes to the same line again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/zymStrHolderCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int version = data[0] & 3;
  const size_t keyLength = (data[0] >> 2) < size - 1 ? (data[0] >> 2) : size - 1;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view key = rest.substr(0, keyLength);
  const std::string_view element = rest.substr(keyLength);
  const std::string line = zym::DecodeStrHolderLine(element, key, version);
  if (zym::DecodeStrHolderLine(zym::EncodeStrHolderLine(line, key), key, 2) != line) __builtin_trap();
  return 0;
}

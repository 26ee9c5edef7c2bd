// A string list stored as one text (a settings value): any stored text reads
// into lines, and those lines stored and read again come back unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "classes/StringList.h"
#include "config/zymStoredText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view stored(reinterpret_cast<const char*>(data), size);
  zym::TStringList read, again;
  read.SetText(zym::DecodeStoredText(stored));
  again.SetText(zym::DecodeStoredText(zym::EncodeStoredText(read.Text())));
  if (again.Text() != read.Text()) __builtin_trap();
  return 0;
}

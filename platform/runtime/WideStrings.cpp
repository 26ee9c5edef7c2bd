/*
 * Allocates, frees and measures wide strings whose pointer sits just past a 4-byte count of their
 * bytes.
 */
#include <cstdlib>
#include <cstring>

#include "zymplatform.h"

// Layout: [uint32 byte length][code units...][0]; the BSTR points at the code units.
extern "C" zymBSTR zymSysAllocStringLen(const zymWideChar* text, uint32_t length) {
  // Keeps length * 2 at most 0x7FFFFFFF - 8, so the stored byte count cannot overflow.
  if (length > (0x7FFFFFFFu - 8) / 2) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(4 + (static_cast<size_t>(length) + 1) * 2));
  if (block == nullptr) return nullptr;
  const uint32_t bytes = length * 2;
  std::memcpy(block, &bytes, 4);
  auto* s = reinterpret_cast<zymWideChar*>(block + 4);
  if (text != nullptr) std::memcpy(s, text, bytes);
  else std::memset(s, 0, bytes);
  s[length] = 0;
  return s;
}

extern "C" void zymSysFreeString(zymBSTR text) {
  // The block starts 4 bytes before the string, at its byte count.
  if (text != nullptr) std::free(reinterpret_cast<unsigned char*>(text) - 4);
}

extern "C" uint32_t zymSysStringLen(const zymBSTR text) {
  if (text == nullptr) return 0;
  uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(text) - 4, 4);
  return bytes / 2;
}

#pragma once
// The module information record a host reads with GetModuleInfo: a fixed
// header followed by the UTF-8 description and custom command text.
#include <cstdint>
#include <string>

namespace zym {

struct TModuleInfoContent {
  uint8_t ModuleType = 0;
  uint8_t Capabilities = 0;  // bits 0-2, reported in bits 16-18
  float ModuleVersion = 4.0f;
  uint8_t InfoFlag = 1;
  std::string Description;   // UTF-8
  std::string Commands;      // UTF-8
};

// Writes the record into the host's buffer Info (whose first 32-bit word is
// its size; Info may be null). Needed gets the size the whole record takes.
// True only when header and texts fit; a buffer that holds just the header
// gets the header filled.
bool WriteModuleInfo(void* info, const TModuleInfoContent& content, int32_t& needed);

}  // namespace zym

#pragma once
// The names of the application layer's function codes, for messages a field
// engineer reads.
#include <cstdint>
#include <string_view>

namespace zym {

inline constexpr uint8_t kFunctionRead = 0x01;

// "READ", "DISABLE UNSOLICITED", ...; empty for a code DNP3 does not define.
std::string_view AppFunctionName(uint8_t code);

}  // namespace zym

#pragma once
// The answer of GetOptionsDialog: a header of six 32-bit offsets and lengths
// (form, extra text, script), then the three parts back to back.
#include <cstdint>
#include <string>

namespace zym {

constexpr uint32_t OptionsAnswerHeaderSize = 24;

// The bytes of the whole answer (header and parts).
std::string BuildOptionsAnswer(const std::string& form, const std::string& extra,
                               const std::string& script);

}  // namespace zym

/*
 * Lays out a GetOptionsDialog answer as a fixed header of offsets and lengths followed by the
 * form, the extra text and the script, in that order, with each offset pointing just past the
 * previous part.
 */
#include "plugins/zymOptionsAnswer.h"

#include <cstring>

#include "zymplugin.h"

namespace zym {

static_assert(sizeof(TPluginOptionsAnswer) == OptionsAnswerHeaderSize);

std::string BuildOptionsAnswer(const std::string& form, const std::string& extra,
                               const std::string& script) {
  TPluginOptionsAnswer h{};
  h.FormOffset = OptionsAnswerHeaderSize;
  h.FormLength = static_cast<uint32_t>(form.size());
  // Example: a 10-byte form starts at offset 24, so the extra text starts at offset 34.
  h.ExtraOffset = h.FormOffset + h.FormLength;
  h.ExtraLength = static_cast<uint32_t>(extra.size());
  h.ScriptOffset = h.ExtraOffset + h.ExtraLength;
  h.ScriptLength = static_cast<uint32_t>(script.size());
  std::string answer(OptionsAnswerHeaderSize, '\0');
  std::memcpy(answer.data(), &h, sizeof h);  // little-endian targets only
  return answer + form + extra + script;
}

}  // namespace zym

#pragma once
// How the request configuration text writes numbers and check boxes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/XmlTree.h"

namespace zym {

// A decimal 32-bit integer, or hexadecimal after a leading "$" (up to 32
// bits, so "$FFFFFFFF" is -1); a sign allowed, blanks and line breaks
// around it ignored (pretty-printed XML). Anything else, or a decimal
// outside the 32-bit range, is none.
std::optional<int32_t> ParseConfigInt(std::string_view text);
// The same with a default for what is no number.
int32_t ReadConfigInt(std::string_view text, int32_t defaultValue);

// A check box element: text "1" is ticked (blanks around it ignored), any
// other text is not; without
// text its "check" attribute decides (2 ticked; 0, 1, 3, 5 not ticked;
// anything else the default). A missing element gives the default.
bool ReadConfigBool(const TXmlElement& element, bool defaultValue);

// The text split at commas, each part trimmed, empty parts dropped.
std::vector<std::string> SplitConfigList(std::string_view text);

// Blanks and control characters cut from both ends.
std::string_view TrimConfigText(std::string_view text);

// A value as a warning line shows it: at most a line's worth of what was
// written, with "..." when there was more.
std::string EchoedConfigText(std::string_view text);

// Words of the configuration compare without regard to ASCII case.
bool SameConfigWord(std::string_view a, std::string_view b);

}  // namespace zym

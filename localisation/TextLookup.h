#pragma once
// Finding the translation of one text in the language tables. Keys are
// written as the collector writes them: control characters as "%" and two
// upper-case hexadecimal digits, and an accelerator "&" kept or left out.
#include <string>
#include <string_view>

#include "localisation/TWtranslLanguagesList.h"

namespace zym {

// The text with control characters escaped. A single "&" is an accelerator
// mark, kept when keepMarks is set, else left out; "&&" is a literal "&" and
// once one was seen no later "&" counts as a mark.
struct TEscapedText {
  std::u16string WithMarks;
  std::u16string WithoutMarks;
  bool HasAccel = false;     // at least one accelerator mark
  bool HasControls = false;  // at least one character below 32
};
TEscapedText EscapeText(std::u16string_view text);

// Trims characters up to code 32 at both ends.
std::u16string_view TrimControls(std::u16string_view text);

struct TLookupResult {
  bool Found = false;
  std::u16string Text;      // the translation, or the text itself when not found
  std::string MatchedKey;   // the exact-table key of the hit ("" for a folded hit)
};

// Looks the trimmed text up in the exact table as it is, escaped with marks
// and without them, then lower-cased in the folded table. A translation of a
// text with control characters has its "%XX" turned back into characters; a
// text without accelerator marks loses the single "&" marks of its
// translation.
TLookupResult LookupText(const TWtranslLanguagesList& tables, std::u16string_view text);

// The 8-bit key form of a text; false when the code page cannot hold it.
bool KeyOf(std::u16string_view text, std::string& key);

}  // namespace zym

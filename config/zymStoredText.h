#pragma once
// Text forms of stored settings values.
//
// Texts are stored escaped, so that leading and doubled blanks, line breaks
// and characters outside 7-bit ASCII survive INI files and the registry:
// the text is taken as UTF-8, "%" becomes "%%", a blank in the leading run
// of blanks, before another blank or at the end becomes "+", and every byte below 32,
// "%", "+" and every byte above 127 becomes "%" and two upper-case hex digits.
//
// Numbers in INI files are decimal texts.
#include <cstdint>
#include <string>
#include <string_view>

namespace zym {

// Text in the process code page -> stored form.
std::string EncodeStoredText(std::string_view text);
// Stored form -> text in the process code page. A stored text that holds a
// byte above 127 was not written by EncodeStoredText and is taken without
// UTF-8 decoding; so is one whose bytes are no valid UTF-8.
std::string DecodeStoredText(std::string_view stored);

// General format with up to 15 significant digits ("0.5", "1E20").
std::string FloatToSettingsText(double value);
// Decimal text with "." or "," as decimal separator; 0 when unreadable.
double SettingsTextToFloat(std::string_view text);
// Decimal text, or hexadecimal after "0x"; 0 when unreadable.
int32_t SettingsTextToInt(std::string_view text);

}  // namespace zym

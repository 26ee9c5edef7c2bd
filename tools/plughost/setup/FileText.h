#pragma once
// The whole text of a file that plughost reads (request files, sources
// files, hex dumps), and the printable form of a character it complains about.
#include <string>

namespace plughost {

// Reads the file at path into text; false with the reason in why (a folder
// is refused as such).
bool ReadFileText(const std::string& path, std::string& text, std::string& why);

// The character as it may be printed in a message: itself when it is
// printable ASCII, else \xNN.
std::string PrintableChar(char c);

}  // namespace plughost

// INI reader: any input is read without fault; its sections and keys can be
// listed and read, and the text written back reads again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ini/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto ini = zym::IniFile::FromText("fuzz.ini", text);
  for (const std::string& section : ini->ReadSections())
    for (const std::string& key : ini->ReadSectionKeys(section)) ini->ReadString(section, key, "");
  ini->WriteString("Common", "Left", "326");
  auto again = zym::IniFile::FromText("fuzz.ini", ini->Text());
  again->ReadSections();
  return 0;
}

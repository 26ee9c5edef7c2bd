// INI reader: any input reads without fault; what it reads survives a round
// trip (the text written back reads as the same sections, keys and values;
// the blank lines around comments may differ), and no name holds a line break.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/ini/IniFile.h"

namespace {

using Entries = std::vector<std::tuple<std::string, std::string, std::string>>;

Entries Read(const zym::IniFile& ini) {
  Entries entries;
  for (const std::string& section : ini.ReadSections()) {
    if (section.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    for (const std::string& key : ini.ReadSectionKeys(section)) {
      if (key.find_first_of("\r\n") != std::string::npos) __builtin_trap();
      entries.emplace_back(section, key, ini.ReadString(section, key, ""));
    }
  }
  // Keys before any section header belong to the nameless section, so a
  // file can only hold that section at its top: where it stood among the
  // other sections is not kept, and entries are compared in a fixed order.
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto ini = zym::IniFile::FromText("fuzz.ini", text);
  const Entries read = Read(*ini);
  const std::string saved = ini->Text();
  auto again = zym::IniFile::FromText("fuzz.ini", saved);
  if (Read(*again) != read) __builtin_trap();
  return 0;
}

// Language file reader: any input reads without fault; every entry it gives
// is found again by looking its key up, and the entries written out as a
// UTF-8 language file read back as the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "localisation/LanguageFile.h"
#include "localisation/TextLookup.h"
#include "platform/AnsiText.h"

namespace {

using Entries = std::map<std::string, std::u16string>;

Entries Read(std::string_view text) {
  Entries entries;
  zym::TLanguageFileSettings settings;
  zym::ReadLanguageText(text, "EN", "DE", settings, [&](std::string_view key, std::u16string_view translation) {
    if (key.empty() || translation.empty() || key.find('\n') != std::string_view::npos) std::abort();
    entries[std::string(key)] = translation;
  });
  return entries;
}

// Entries begin after the lines that may hold directives, so that no key is
// taken for one.
std::string Write(const Entries& entries) {
  std::string text = "Encoding=utf-8\r\n";
  for (int line = 2; line <= zym::kDirectiveLines; ++line) text += "//\r\n";
  for (const auto& [key, translation] : entries)
    text += "EN:>" + key + "\r\nDE:>" + zym::WideToUtf8(translation) + "\r\n\r\n";
  return text;
}

void CheckLookup(const Entries& entries) {
  zym::TWtranslLanguagesList tables;
  for (const auto& [key, translation] : entries) tables.Add(key, translation);
  for (const auto& [key, translation] : entries) {
    const std::u16string text = zym::AnsiToWide(key);
    const zym::TLookupResult hit = zym::LookupText(tables, text);
    if (zym::TrimControls(text) == text && !hit.Found) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Entries entries = Read(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckLookup(entries);
  if (Read(Write(entries)) != entries) std::abort();
  return 0;
}

/*
 * Keeps the texts met while translating in a sorted set, filtered by the collection mode, and
 * writes them out as a skeleton language file with an empty target line under each text. In
 * unused-entries mode the loader adds every stored key through AddKey, and each lookup then
 * removes the text and key it touched and moves them into a second set, so that a reload cannot
 * add them back.
 */
#include "localisation/CollectedTexts.h"

#include <filesystem>
#include <fstream>

#include "platform/AnsiText.h"

namespace zym {
namespace {

bool HasLetter(std::u16string_view text) {
  for (const char16_t c : text)
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c > 127) return true;
  return false;
}

bool FileExists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(name, ec);
}

// Numbered names are tried up to this many before the plain name is used.
constexpr int kMaxNumberedNames = 9999;

}  // namespace

void TCollectedTexts::AddKey(const std::string& key) {
  if (!used_.contains(key)) texts_.insert(key);
}

void TCollectedTexts::Collect(TCollectionMode mode, std::u16string_view escaped, bool found,
                              const std::string& matchedKey, const std::function<std::string()>& path) {
  if (!HasLetter(escaped)) return;
  const std::string text = WideToAnsi(escaped);
  switch (mode) {
    case cmUntranslated:
      if (!found) texts_.insert(text);
      break;
    case cmUntranslatedWithPath:
      if (!found) texts_.insert(path() + "=" + text);
      break;
    case cmUnused:
      // The first unused-mode text puts an empty string in the set, so Empty() stays false and a
      // file is written even when every entry got used; Write skips that string.
      if (texts_.empty()) texts_.insert("");
      texts_.erase(text);
      used_.insert(text);
      if (found && !matchedKey.empty()) {
        texts_.erase(matchedKey);
        used_.insert(matchedKey);
      }
      break;
    default:
      break;
  }
}

std::string CollectedTextsFileName(const std::string& base, const std::string& suffix, TOutputFileMode output) {
  const std::string plain = base + suffix;
  // Example: with NewNumbered, "de.lng.new" present and "de.lng.1.new" absent, the result is
  // "de.lng.1.new"; if all 9999 numbered names exist, the plain name comes back.
  if (output != TOutputFileMode::NewNumbered || !FileExists(plain)) return plain;
  for (int n = 1; n <= kMaxNumberedNames; ++n) {
    std::string numbered = base + "." + std::to_string(n) + suffix;
    if (!FileExists(numbered)) return numbered;
  }
  return plain;
}

void TCollectedTexts::Write(const std::string& languageFile, TCollectionMode mode, TOutputFileMode output,
                            const std::string& source, const std::string& target) const {
  try {
    const std::string name =
        CollectedTextsFileName(languageFile, mode == cmUnused ? ".unused" : ".new", output);
    const bool append = output == TOutputFileMode::Append && FileExists(name);
    std::ofstream file(name, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (!file) return;
    if (!append)
      file << "[Languages]\r\n$" << source << " = #1\r\n$" << target << " = #2 (Default)\r\nDefault = " << target
           << "\r\n\r\n";
    for (const std::string& text : texts_)
      if (!text.empty()) file << source << ":>" << text << "\r\n" << target << ":>\r\n\r\n";
    file << "\r\n";
  } catch (...) {
  }
}

}  // namespace zym

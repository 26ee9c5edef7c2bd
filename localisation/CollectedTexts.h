#pragma once
// Texts gathered while translating, for translators to fill in: texts that
// were not found (with or without the path of their object), or the entries
// of the language file that were never used. Written once, as a skeleton
// language file beside the language file.
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "localisation/LanguageFile.h"

namespace zym {

class TCollectedTexts {
 public:
  // Unused-entries mode: a key the language file stores. A key that was
  // used already (before tables were reloaded) stays out.
  void AddKey(const std::string& key);

  // One looked-up text, escaped with its marks, as the mode says. Texts
  // without a letter (A-Z, a-z or any character above 127) are ignored.
  // matchedKey is the key of a hit; path gives "object path.property" for
  // the untranslated-with-path mode.
  void Collect(TCollectionMode mode, std::u16string_view escaped, bool found, const std::string& matchedKey,
               const std::function<std::string()>& path);

  bool Empty() const { return texts_.empty(); }
  const std::set<std::string>& Texts() const { return texts_; }

  // Writes the texts into languageFile + ".unused" (unused-entries mode) or
  // + ".new": a new file gets the "[Languages]" header naming source and
  // target. Errors are ignored: the texts are a help, not data.
  void Write(const std::string& languageFile, TCollectionMode mode, TOutputFileMode output,
             const std::string& source, const std::string& target) const;

 private:
  std::set<std::string> texts_;  // sorted, compared case-sensitively
  std::set<std::string> used_;   // keys already used in unused-entries mode
};

// The file the collected texts go to: base + suffix, or for numbered output
// when that exists, the first free base + ".N" + suffix.
std::string CollectedTextsFileName(const std::string& base, const std::string& suffix, TOutputFileMode output);

}  // namespace zym

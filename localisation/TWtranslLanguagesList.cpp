/*
 * Stores each translation under its key in the exact table and, only when lower-casing A-Z changes
 * the key, also under the folded key, so "Open" is stored as "Open" and "open" while "open" is
 * stored once.
 */
#include "localisation/TWtranslLanguagesList.h"

namespace zym {

std::string FoldKey(std::string_view key) {
  std::string folded(key);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

void TWtranslLanguagesList::Add(std::string_view key, std::u16string_view translation) {
  exact_.Put(key, translation);
  const std::string folded = FoldKey(key);
  if (folded != key) folded_.Put(folded, translation);
}

void TWtranslLanguagesList::Clear() {
  exact_.Clear();
  folded_.Clear();
}

bool TWtranslLanguagesList::FindExact(std::string_view key, std::u16string& translation) const {
  return exact_.TryGet(key, translation);
}

bool TWtranslLanguagesList::FindFolded(std::string_view foldedKey, std::u16string& translation) const {
  return folded_.TryGet(foldedKey, translation);
}

}  // namespace zym

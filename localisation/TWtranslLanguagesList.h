#pragma once
// The language tables one translation pair was loaded into: the exact table,
// keyed by the source text as the language file stores it, and the folded
// table, keyed by that text with A-Z lower-cased, for texts that differ from
// their key only in letter case.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/zymHashList.h"

namespace zym {

class TWtranslLanguagesList {
 public:
  // Stores a translation; an existing key gets the new one.
  void Add(std::string_view key, std::u16string_view translation);
  void Clear();
  // Distinct keys stored.
  int32_t Count() const { return exact_.Count(); }

  bool FindExact(std::string_view key, std::u16string& translation) const;
  bool FindFolded(std::string_view foldedKey, std::u16string& translation) const;

 private:
  TzymStringWideStringHashList exact_;
  TzymStringWideStringHashList folded_;
};

// A-Z lower-cased, every other byte kept: the folded table's form of a key.
std::string FoldKey(std::string_view key);

}  // namespace zym

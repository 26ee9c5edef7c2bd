#pragma once
// The language file: 8-bit text whose first 19 lines may hold directives
// (decoding, text direction, thread locale, what to collect and how to write
// it), followed by entry blocks. A block is a run of non-empty lines ended
// by an empty line; its last "<source>:>" line gives the key (as stored) and
// its last "<target>:>" line the translation, decoded as the directives say.
// Lines beginning with "//" are comments; a block after the last empty line
// of a file is incomplete and not used.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zym {

// What to collect while translating (the "//save..." directives).
enum TCollectionMode : int {
  cmNone = 0,
  cmUntranslated = 1,          // texts not found
  cmAll = 2,                   // nothing, but translation runs without entries
  cmUnused = 3,                // entries of the file never used
  cmUntranslatedWithPath = 4,  // texts not found, with the path of their object
};

// How collected texts are written ("//file..." directives).
enum class TOutputFileMode { NewNumbered, Rewrite, Append };

// Settings the directives make. They carry over from one file to the next of
// the same load.
struct TLanguageFileSettings {
  bool Utf8 = false;           // translations are UTF-8, else in CodePage
  uint32_t CodePage = 0;       // 0: the system code page
  int BiDiMode = 0;            // 0 none, 1 right to left, 2 ... no align, 3 ... reading only
  uint32_t Locale = 0;         // thread locale asked for; 0 when no file asked
  TCollectionMode Collection = cmNone;
  TOutputFileMode Output = TOutputFileMode::NewNumbered;
};

// Lines 1 to this one may hold directives.
inline constexpr int kDirectiveLines = 19;

using TLanguageEntrySink = std::function<void(std::string_view key, std::u16string_view translation)>;

// Reads one file's text: applies its directives to settings and hands every
// complete entry for source -> target to store, in file order.
void ReadLanguageText(std::string_view text, std::string_view source, std::string_view target,
                      TLanguageFileSettings& settings, const TLanguageEntrySink& store);

// Applies one line of lines 1 to 19 to settings. False when the line is not
// one of the directives that consume their line ("Encoding=", "BiDiMode=",
// "Locale=", "Charset="), so that it goes on to the block reader.
bool ApplyDirective(std::string_view line, TLanguageFileSettings& settings);

// The code page a "Charset=" value names (lower case), or 0 for none.
uint32_t CharsetCodePage(std::string_view charset);

// A translation's bytes as the settings decode them.
std::u16string DecodeTranslation(std::string_view bytes, const TLanguageFileSettings& settings);

}  // namespace zym

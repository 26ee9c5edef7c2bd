/*
 * Parses language-file text: each line is cut at "\n", stripped of a trailing "\r" and of spaces,
 * offered to ApplyDirective while within the directive lines, and otherwise passed to a
 * BlockReader that hands complete blocks to the caller's sink. Directive values are trimmed and
 * lower-cased before they are matched, and the settings object a file changes is the one the next
 * file of the load starts from.
 */
#include "localisation/LanguageFile.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "platform/AnsiText.h"
#include "platform/CodePage.h"

namespace zym {
namespace {

// Language files trim only the space character around their lines.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Directive values are trimmed of every blank and control character.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The value of a "Name=" directive: after the line's first "=", trimmed and
// lower-cased.
std::string DirectiveValue(std::string_view line) {
  // Called only for lines that contain "=", so find never gives npos here; "Locale = 0X0411 "
  // yields "0x0411".
  return LowerAscii(TrimBlanks(line.substr(line.find('=') + 1)));
}

// "0x..." hexadecimal, else decimal; the whole text must be the number and
// fit a positive 32-bit signed value, or it counts as 0.
uint32_t ParseLocale(std::string_view value) {
  int base = 10;
  if (value.starts_with("0x")) {
    value.remove_prefix(2);
    base = 16;
  }
  int64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number, base);
  // Example: "0x0411" gives 1041; "12ab", "-5", "0x" and "" give 0, and ApplyDirective then keeps
  // the earlier locale.
  if (value.empty() || error != std::errc() || end != value.data() + value.size()) return 0;
  return number > 0 && number <= INT32_MAX ? static_cast<uint32_t>(number) : 0;
}

int ParseBiDiMode(std::string_view value) {
  if (value == "righttoleft") return 1;
  if (value == "righttoleftnoalign") return 2;
  if (value == "righttoleftreadingonly") return 3;
  return 0;
}

// The "//..." directives that name a mode; they stay comments for the block
// reader.
void ApplyModeDirective(std::string_view line, TLanguageFileSettings& settings) {
  // Only the first 50 characters count, and the word must match whole and in its case, so
  // "//saveuntr x" and "//SaveUntr" set nothing.
  const std::string_view word = TrimSpaces(line.substr(0, 50));
  if (word == "//filenew") settings.Output = TOutputFileMode::NewNumbered;
  else if (word == "//filerewrite") settings.Output = TOutputFileMode::Rewrite;
  else if (word == "//fileappend") settings.Output = TOutputFileMode::Append;
  else if (word == "//saveuntr") settings.Collection = cmUntranslated;
  else if (word == "//saveuntrobj") settings.Collection = cmUntranslatedWithPath;
  else if (word == "//saveunused") settings.Collection = cmUnused;
  else if (word == "//saveall") settings.Collection = cmAll;
}

// The rest of the line after "<language>:>", when the line begins so.
std::optional<std::string_view> EntryText(std::string_view line, std::string_view language) {
  // Example: with language "en", "en:>Open" gives "Open" and "en:>" gives an empty text, which
  // EndBlock later drops.
  if (line.size() < language.size() + 2 || !line.starts_with(language)) return std::nullopt;
  if (line.substr(language.size(), 2) != ":>") return std::nullopt;
  return line.substr(language.size() + 2);
}

// Collects the lines of one block and hands its entry over at the empty line
// that ends it.
class BlockReader {
 public:
  BlockReader(std::string_view source, std::string_view target, const TLanguageFileSettings& settings,
              const TLanguageEntrySink& store)
      : source_(source), target_(target), settings_(settings), store_(store) {}

  // Comment lines do not end a block; when a block has several lines for the same language, the
  // last one wins.
  void Line(std::string_view line) {
    if (line.empty()) return EndBlock();
    if (line.starts_with("//")) return;
    if (auto key = EntryText(line, source_)) key_ = *key;
    if (auto translation = EntryText(line, target_)) translation_ = *translation;
  }

 private:
  // A block lacking either text is dropped silently; the views point into the caller's text, so
  // the entry is handed over while that text still exists.
  void EndBlock() {
    if (!key_.empty() && !translation_.empty()) store_(key_, DecodeTranslation(translation_, settings_));
    key_ = {};
    translation_ = {};
  }

  std::string_view source_;
  std::string_view target_;
  const TLanguageFileSettings& settings_;
  const TLanguageEntrySink& store_;
  std::string_view key_;
  std::string_view translation_;
};

}  // namespace

uint32_t CharsetCodePage(std::string_view charset) {
  if (charset.starts_with("windows-")) {
    const std::string_view number = charset.substr(8);
    if (number == "874") return 874;
    // At length four only "1250" to "1258" pass the string range, so the last digit alone picks
    // the page: "windows-1251" gives 1251, "windows-1259" gives 0.
    if (number.size() == 4 && number >= "1250" && number <= "1258") return 1250 + (number[3] - '0');
    return 0;
  }
  if (charset == "shift-jis") return 932;
  if (charset == "hangeul") return 949;
  if (charset == "johab") return 1361;
  if (charset == "gb2312") return 936;
  if (charset == "chinesebig5") return 950;
  return 0;
}

bool ApplyDirective(std::string_view line, TLanguageFileSettings& settings) {
  // The names are searched anywhere in the line and tried in this order, so a line holding both
  // "Encoding=" and "Charset=" is read as Encoding.
  if (line.find("Encoding=") != std::string_view::npos) {
    // Any value other than "utf-8" switches UTF-8 off again.
    settings.Utf8 = DirectiveValue(line) == "utf-8";
  } else if (line.find("BiDiMode=") != std::string_view::npos) {
    settings.BiDiMode = ParseBiDiMode(DirectiveValue(line));
  } else if (line.find("Locale=") != std::string_view::npos) {
    // A zero result, from a bad locale or an unknown charset, keeps the value set before.
    if (const uint32_t locale = ParseLocale(DirectiveValue(line))) settings.Locale = locale;
  } else if (line.find("Charset=") != std::string_view::npos) {
    if (const uint32_t codePage = CharsetCodePage(DirectiveValue(line))) settings.CodePage = codePage;
  } else {
    // Mode directives are applied but the line is not consumed, so the block reader still sees it
    // and skips it as a comment.
    ApplyModeDirective(line, settings);
    return false;
  }
  return true;
}

std::u16string DecodeTranslation(std::string_view bytes, const TLanguageFileSettings& settings) {
  if (settings.Utf8) return Utf8ToWide(bytes);
  // CodePage 0 means no Charset directive named one, so the system code page is used.
  return CodePageToWide(settings.CodePage ? settings.CodePage : SystemCodePage(), bytes);
}

void ReadLanguageText(std::string_view text, std::string_view source, std::string_view target,
                      TLanguageFileSettings& settings, const TLanguageEntrySink& store) {
  BlockReader blocks(source, target, settings, store);
  size_t lineNumber = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = TrimSpaces(line);
    // Every line counts, blank ones too, and a line taken as a directive never reaches the block
    // reader.
    if (++lineNumber <= kDirectiveLines && ApplyDirective(line, settings)) continue;
    blocks.Line(line);
  }
}

}  // namespace zym

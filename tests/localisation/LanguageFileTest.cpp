// The language file reader: directives in the first 19 lines, entry blocks,
// decoding, and input that is not what a language file should be.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "localisation/LanguageFile.h"

namespace zym {
namespace {

using Entries = std::map<std::string, std::u16string>;

// Runs ReadLanguageText over an in-memory text for one source and target pair and collects every
// reported key into a map. A key reported twice therefore keeps its last translation. The settings
// are taken by reference so that the caller can see what the directives changed.
Entries Read(std::string_view text, TLanguageFileSettings& settings, std::string_view source = "EN",
             std::string_view target = "DE") {
  Entries entries;
  ReadLanguageText(text, source, target, settings,
                   [&](std::string_view key, std::u16string_view tr) { entries[std::string(key)] = tr; });
  return entries;
}

// Overload that starts from default settings, for tests that only look at the entries.
Entries Read(std::string_view text) {
  TLanguageFileSettings settings;
  return Read(text, settings);
}

TEST(LanguageFile, BlocksGiveTheirLastSourceAndTargetLines) {
  const Entries entries = Read(
      "EN:>Save files dir\r\n"
      "DE:>Speicherverzeichnis\r\n"
      "\r\n"
      "// a comment line does not end a block\n"
      "EN:>Open\n"
      "// comment\n"
      "FR:>Ouvrir\n"
      "DE:>Oeffnen\n"
      "EN:>Open file\n"
      "\n"
      "EN:>Only source\n"
      "\n"
      "DE:>Only target\n"
      "\n"
      "   EN:>  Padded key   \n"
      "DE:>Mit Rand  \n"
      "   \n"
      "EN:>Last block\n"
      "DE:>Letzter Block\n");
  // An entry appears only for a block that holds both a source line and a target line, and the
  // last EN line wins ("Open file" over "Open"). Comment lines and lines of other languages stay
  // inside the block, while a line of spaces ends it. Spaces before "EN:>" are dropped. The key
  // keeps the spaces after ":>" but loses its trailing ones, and so does the translation.
  const Entries expected = {{"Save files dir", u"Speicherverzeichnis"},
                            {"Open file", u"Oeffnen"},
                            {"  Padded key", u"Mit Rand"}};
  EXPECT_EQ(entries, expected);
}

// One text read for three pairs. "Save" defined twice keeps the later block's "Speichern". Asking
// for FR picks that block's FR line instead. A pair whose source or target never appears gives
// nothing.
TEST(LanguageFile, LaterEntriesReplaceEarlierOnesAndOtherPairsAreIgnored) {
  TLanguageFileSettings settings;
  const std::string text = "EN:>Save\nDE:>Sichern\nFR:>Enregistrer\n\nEN:>Save\nDE:>Speichern\n\n";
  EXPECT_EQ(Read(text, settings), (Entries{{"Save", u"Speichern"}}));
  EXPECT_EQ(Read(text, settings, "EN", "FR"), (Entries{{"Save", u"Enregistrer"}}));
  EXPECT_EQ(Read(text, settings, "DE", "IT"), Entries{});
  EXPECT_EQ(Read(text, settings, "de", "fr"), Entries{});  // language ids are compared exactly
}

// The section's lines run up to the blank line as one block of their own and give no entry, so the
// "Yes" block after them reads normally.
TEST(LanguageFile, LanguagesSectionIsABlockWithoutEntries) {
  const Entries entries = Read("[Languages]\n$EN = English\n$DE = Deutsch\nDefault = DE\n\nEN:>Yes\nDE:>Ja\n\n");
  EXPECT_EQ(entries, (Entries{{"Yes", u"Ja"}}));
}

TEST(LanguageFile, DirectivesChangeTheSettings) {
  struct Case {
    const char* line;
    TLanguageFileSettings expected;
    bool consumed;
  };
  // Builds the expected settings by applying one change to default settings, so that each case
  // names only the field it expects to differ.
  auto with = [](auto change) {
    TLanguageFileSettings s;
    change(s);
    return s;
  };
  // The consumed flag tells whether the line was taken as a directive. Values are matched ignoring
  // case and surrounding spaces, and an unknown value is still consumed but leaves the defaults.
  // Locale takes decimal or 0x/0X hex and ignores zero, negative, malformed and overflowing
  // numbers. The "//" directives change the settings yet return false, and "//saveuntranslated"
  // changes nothing, so a longer word does not match "//saveuntr".
  const Case cases[] = {
      {"Encoding=UTF-8", with([](auto& s) { s.Utf8 = true; }), true},
      {"Encoding= utf-8 ", with([](auto& s) { s.Utf8 = true; }), true},
      {"Encoding=ansi", with([](auto&) {}), true},
      {"BiDiMode=RightToLeft", with([](auto& s) { s.BiDiMode = 1; }), true},
      {"BiDiMode=righttoleftnoalign", with([](auto& s) { s.BiDiMode = 2; }), true},
      {"BiDiMode=righttoleftreadingonly", with([](auto& s) { s.BiDiMode = 3; }), true},
      {"BiDiMode=lefttoright", with([](auto&) {}), true},
      {"Locale=0x0407", with([](auto& s) { s.Locale = 1031; }), true},
      {"Locale=0X040c", with([](auto& s) { s.Locale = 1036; }), true},
      {"Locale=1049", with([](auto& s) { s.Locale = 1049; }), true},
      {"Locale=0", with([](auto&) {}), true},
      {"Locale=-5", with([](auto&) {}), true},
      {"Locale=12ab", with([](auto&) {}), true},
      {"Locale=0x", with([](auto&) {}), true},
      {"Locale=99999999999999999999", with([](auto&) {}), true},
      {"Charset=windows-1250", with([](auto& s) { s.CodePage = 1250; }), true},
      {"Charset=Windows-1258", with([](auto& s) { s.CodePage = 1258; }), true},
      {"Charset=windows-874", with([](auto& s) { s.CodePage = 874; }), true},
      {"Charset=shift-jis", with([](auto& s) { s.CodePage = 932; }), true},
      {"Charset=hangeul", with([](auto& s) { s.CodePage = 949; }), true},
      {"Charset=johab", with([](auto& s) { s.CodePage = 1361; }), true},
      {"Charset=gb2312", with([](auto& s) { s.CodePage = 936; }), true},
      {"Charset=chinesebig5", with([](auto& s) { s.CodePage = 950; }), true},
      {"Charset=windows-1259", with([](auto&) {}), true},
      {"Charset=koi8-r", with([](auto&) {}), true},
      {"//filerewrite", with([](auto& s) { s.Output = TOutputFileMode::Rewrite; }), false},
      {"//fileappend", with([](auto& s) { s.Output = TOutputFileMode::Append; }), false},
      {"//saveuntr", with([](auto& s) { s.Collection = cmUntranslated; }), false},
      {"//saveuntrobj", with([](auto& s) { s.Collection = cmUntranslatedWithPath; }), false},
      {"//saveunused", with([](auto& s) { s.Collection = cmUnused; }), false},
      {"//saveall", with([](auto& s) { s.Collection = cmAll; }), false},
      {"//saveuntranslated", with([](auto&) {}), false},
      {"EN:>Save", with([](auto&) {}), false},
  };
  // Each case starts from fresh settings and checks all six fields, so a directive that touches a
  // second field by mistake also fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TLanguageFileSettings s;
    EXPECT_EQ(ApplyDirective(c.line, s), c.consumed);
    EXPECT_EQ(s.Utf8, c.expected.Utf8);
    EXPECT_EQ(s.CodePage, c.expected.CodePage);
    EXPECT_EQ(s.BiDiMode, c.expected.BiDiMode);
    EXPECT_EQ(s.Locale, c.expected.Locale);
    EXPECT_EQ(s.Collection, c.expected.Collection);
    EXPECT_EQ(s.Output, c.expected.Output);
  }
}

TEST(LanguageFile, DirectivesCountOnlyInTheFirstNineteenLines) {
  std::string text;
  // Writes kDirectiveLines-1 comment lines, so "//saveuntr" lands exactly on line kDirectiveLines
  // and still counts, while the Locale line after it does not.
  for (int i = 1; i < kDirectiveLines; ++i) text += "// line " + std::to_string(i) + "\n";
  TLanguageFileSettings settings;
  Read(text + "//saveuntr\nLocale=1031\n", settings);
  EXPECT_EQ(settings.Collection, cmUntranslated);
  EXPECT_EQ(settings.Locale, 0u);  // line 20
}

TEST(LanguageFile, ADirectiveLineNeverJoinsABlockButALaterOneDoes) {
  // A source text holding "Encoding=": consumed in line 1, an entry in line 20.
  std::string text = "EN:>Encoding=x\nDE:>y\n\n";
  for (int i = 4; i <= kDirectiveLines; ++i) text += "//\n";
  text += "EN:>Encoding=x\nDE:>z\n\n";
  TLanguageFileSettings settings;
  // Only the second block gives an entry: the first lost its source line to the directive check.
  // Utf8 stays false because "x" is not a known encoding.
  EXPECT_EQ(Read(text, settings), (Entries{{"Encoding=x", u"z"}}));
  EXPECT_FALSE(settings.Utf8);
}

// The same key read under the default decoding, under Encoding=utf-8, and under single-byte and
// multi-byte Charset values. Each time the expected text must come out as the same UTF-16.
TEST(LanguageFile, TranslationsAreDecodedAsTheDirectivesSay) {
  EXPECT_EQ(Read("EN:>Size\nDE:>Gr\xF6\xDF\x65\n\n"), (Entries{{"Size", u"Gr\u00F6\u00DFe"}}));
  EXPECT_EQ(Read("Encoding=utf-8\nEN:>Size\nDE:>Gr\xC3\xB6\xC3\x9F\x65\n\n"), (Entries{{"Size", u"Gr\u00F6\u00DFe"}}));
  EXPECT_EQ(Read("Charset=windows-1251\nEN:>Yes\nDE:>\xC4\xE0\n\n"), (Entries{{"Yes", u"\u0414\u0430"}}));
  // A code page that waits for a combining mark after each letter still
  // gives the last one.
  EXPECT_EQ(Read("Charset=windows-1258\nEN:>Yes\nDE:>C\xCD\n\n"), (Entries{{"Yes", u"C\u00CD"}}));
  EXPECT_EQ(Read("Charset=shift-jis\nEN:>Yes\nDE:>\x82\xCD\x82\xA2\n\n"), (Entries{{"Yes", u"\u306F\u3044"}}));
  // Keys are kept as the file stores them.
  EXPECT_EQ(Read("Encoding=utf-8\nEN:>\xC3\xA4\nDE:>x\n\n"), (Entries{{"\xC3\xA4", u"x"}}));
}

// Puts several malformed pieces into one text: invalid and cut-short UTF-8, a line of 2^20
// characters alone and as a key, a NUL inside a key, and broken section lines. Exactly five
// entries must come out, so each fault stays local.
TEST(LanguageFile, BadInputKeepsEverythingReadableAroundIt) {
  using namespace std::string_literals;
  // 1 << 20 is 1048576 characters, which checks that very long lines are neither cut nor dropped.
  const std::string longLine(1 << 20, 'x');
  // The "s" suffix makes these literals std::string, so the embedded "\0" stays in the text
  // instead of ending it.
  const Entries entries = Read("Encoding=utf-8\nEN:>One\nDE:>\xFF\xC3(\xE2\x82\n\n"s + longLine + "\n\nEN:>" +
                               longLine + "\nDE:>lang\n\n" + "EN:>Zero\0byte\nDE:>Null\n\n"s +
                               "EN:>Two\nDE:>Zwei\n\n[Languages\n$=\n=\n[\n\nEN:>Three\nDE:>Drei\n\n");
  ASSERT_EQ(entries.size(), 5u);
  // Each bad UTF-8 sequence becomes U+FFFD, and the valid "(" between them still reads as itself.
  EXPECT_EQ(entries.at("One"), u"\uFFFD\uFFFD(\uFFFD");
  EXPECT_EQ(entries.at(longLine), u"lang");
  EXPECT_EQ(entries.at("Two"), u"Zwei");
  EXPECT_EQ(entries.at("Three"), u"Drei");
  // Built with an explicit length of 9 so that the NUL byte stays part of the key.
  EXPECT_EQ(entries.at(std::string("Zero\0byte", 9)), u"Null");
}

// An octet that a single-byte code page leaves undefined reads as the
// system converts it on Windows: a control of the same number for 0x80 to
// 0x9F, a private-use character of the system's table for the others. The
// same table runs on every system, so a file reads alike everywhere.
TEST(LanguageFile, UndefinedOctetsOfASingleByteCodePageReadAsWindowsReadsThem) {
  struct Case {
    const char* charset;
    const char* octets;
    std::u16string text;
  } cases[] = {
      {"windows-1251", "\x98\xC0", u"\u0098\u0410"},
      {"windows-1250", "\x81\x83\x88\x90\x98\x8A", u"\u0081\u0083\u0088\u0090\u0098\u0160"},
      {"windows-1252", "\x81\x8D\x8F\x90\x9D\x80", u"\u0081\u008D\u008F\u0090\u009D\u20AC"},
      {"windows-1253", "\xAA\xD2\xFF\x81\xC1", u"\uF8F9\uF8FA\uF8FB\u0081\u0391"},
      {"windows-1254", "\x8E\x9E\xD0", u"\u008E\u009E\u011E"},
      {"windows-1255", "\xCA\xD9\xDF\xFB\xFC\xFF\x9F\xE0", u"\u05BA\uF88D\uF893\uF894\uF895\uF896\u009F\u05D0"},
      {"windows-1257", "\xA1\xA5\x98\xC0", u"\uF8FC\uF8FD\u0098\u0104"},
      {"windows-874", "\xDB\xDE\xFC\xFF\x81\xA1", u"\uF8C1\uF8C4\uF8C5\uF8C8\u0081\u0E01"},
      // A letter held back for a combining mark still comes before the octet.
      {"windows-1258", "C\x81\xCD", u"C\u0081\u00CD"},
  };
  // Each case writes one Charset directive and one block whose translation is the case's octets,
  // and compares the whole result map.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    EXPECT_EQ(Read(std::string("Charset=") + c.charset + "\nEN:>a\nDE:>" + c.octets + "\n\n"), (Entries{{"a", c.text}}));
  }
}

// A multi-byte code page has no such rule in common: Windows gives its own
// default character where a character is cut short, POSIX U+FFFD.
TEST(LanguageFile, CutShortMultiByteCharacterBecomesAReplacementCharacter) {
  // The translation ends partway through a two-byte character. "A" is kept and the broken tail
  // becomes one U+FFFD.
  EXPECT_EQ(Read("Charset=shift-jis\nEN:>a\nDE:>A\x81\n\n"), (Entries{{"a", u"A\uFFFD"}}));
}

}  // namespace
}  // namespace zym

#include "platform/AnsiText.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <wctype.h>

#include <string>

namespace zym {
namespace {

TEST(AnsiText, LowerCasingFollowsTheCodePage) {
  struct Case {
    const char* text;
    const char* lower;
  } cases[] = {
      {"ABC xyz 09 [@]", "abc xyz 09 [@]"},
      {"\xC4\xD6\xDC", "\xE4\xF6\xFC"},  // Ä Ö Ü
      {"\xC0\xDE", "\xE0\xFE"},          // À Þ, the ends of the accented range
      {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF"},  // Š Œ Ž Ÿ
      {"\xD7\xDF", "\xD7\xDF"},          // × and ß have no lower case of their own
      {"\xE4\x9A", "\xE4\x9A"},          // already lower case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AnsiLowerCase(c.text), c.lower);
  }
}

// Every octet lower-cases to the code-page octet of its Unicode lower case,
// and stays itself when that lower case is not in the code page.
TEST(AnsiText, EveryOctetLowerCasesAsItsUnicodeCharacter) {
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  ASSERT_NE(utf8, locale_t{});
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string octet(1, static_cast<char>(b));
    const char16_t lower = static_cast<char16_t>(towlower_l(AnsiToWide(octet)[0], utf8));
    const std::string back = WideToAnsi(std::u16string(1, lower));
    const char expected = back == "?" && lower != u'?' ? octet[0] : back[0];
    EXPECT_EQ(AnsiLowerChar(octet[0]), expected);
    EXPECT_EQ(AnsiLowerCase(octet + octet), std::string(2, expected));
  }
  freelocale(utf8);
}

// The ASCII lower-casing takes eight octets at a time: every octet value is
// tried at every position of a word and of the tail after it, beside
// neighbours that differ from it.
TEST(AnsiText, AsciiLowerCasingAgreesWithTheCodePageOnAsciiAndKeepsTheRest) {
  std::string lowered;
  for (int value = 0; value < 256; ++value) {
    for (size_t at = 0; at < 11; ++at) {
      std::string text(11, 'Q');
      text[(at + 1) % text.size()] = '@';
      text[at] = static_cast<char>(value);
      AssignAsciiLowerCase(lowered, text);
      std::string expected = text;
      for (char& c : expected)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
      ASSERT_EQ(lowered, expected) << "octet " << value << " at " << at;
      EXPECT_EQ(IsAscii(text), value < 0x80) << "octet " << value << " at " << at;
      if (value < 0x80) {
        EXPECT_EQ(lowered, AnsiLowerCase(text));
      }
    }
  }
  AssignAsciiLowerCase(lowered, "");
  EXPECT_EQ(lowered, "");
  EXPECT_TRUE(IsAscii(""));
}

TEST(AnsiText, CodePagePositionsMapToTheirUnicodeCharacters) {
  struct Case {
    unsigned char ansi;
    char16_t wide;
  } cases[] = {
      {'A', u'A'}, {0x80, 0x20AC}, {0x8A, 0x0160}, {0x9F, 0x0178}, {0x99, 0x2122},
      {0x81, 0x0081},  // unassigned positions keep their C1 control
      {0xA0, 0x00A0}, {0xE4, 0x00E4}, {0xFF, 0x00FF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ansi));
    const std::string ansi(1, static_cast<char>(c.ansi));
    EXPECT_EQ(AnsiToWide(ansi), std::u16string(1, c.wide));
    EXPECT_EQ(WideToAnsi(std::u16string(1, c.wide)), ansi);
  }
}

TEST(AnsiText, EveryByteRoundTripsThroughUtf16AndUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(WideToAnsi(AnsiToWide(all)), all);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
  EXPECT_EQ(AnsiToUtf8("\x80 \xE4"), "\xE2\x82\xAC \xC3\xA4");
}

// The ASCII run is copied eight octets at a time: a letter beyond ASCII at
// any place of a text of any length, before or after a word's edge, is
// converted as the octet-by-octet conversion converts it.
TEST(AnsiText, AppendingUtf8AgreesWithTheConversionAtEveryPlace) {
  for (size_t length = 1; length <= 20; ++length) {
    for (size_t at = 0; at < length; ++at) {
      std::string text(length, 'a');
      text[at] = '\xC9';
      std::string out = "kept|";
      AppendAnsiAsUtf8(out, text);
      EXPECT_EQ(out, "kept|" + WideToUtf8(AnsiToWide(text))) << length << " " << at;
    }
  }
  std::string out = "kept|";
  AppendWideAsUtf8(out, std::u16string(1, char16_t{0xDC00}) + u"\u00C9");
  EXPECT_EQ(out, "kept|\xEF\xBF\xBD\xC3\x89");
}

TEST(AnsiText, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  EXPECT_EQ(WideToAnsi(u"a\u0100b"), "a?b");
  EXPECT_EQ(WideToAnsi(u"\U0001F600"), "?");  // one mark for a surrogate pair
  EXPECT_EQ(WideToAnsi(u"\u0080"), "?");      // position 0x80 holds the euro sign
  EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "?");
}

TEST(AnsiText, Utf8AndUtf16ConvertWithReplacementForBrokenText) {
  struct Case {
    std::string utf8;
    std::u16string wide;
  } cases[] = {
      {"a\xC3\xA4\xE2\x82\xAC", u"a\u00E4\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xC3", u"\uFFFD"},                      // cut short at the end
      {"\xE2\x82", u"\uFFFD"},                  // one replacement for the whole cut sequence
      {"\xE2\x82x", u"\uFFFDx"},                // resumes at the byte that broke it
      {"a\x80z", u"a\uFFFDz"},                  // stray continuation byte
      {"\xC0\xAF", u"\uFFFD"},                  // over-long form of '/'
      {"\xED\xA0\x80", u"\uFFFD"},              // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},          // beyond U+10FFFF
      {"\xFF", u"\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
  }
  EXPECT_EQ(WideToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t{0xD800}) + u"x"), "\xEF\xBF\xBDx");  // lone surrogate
}

}  // namespace
}  // namespace zym

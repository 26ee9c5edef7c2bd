#include "config/zymStoredText.h"

#include <gtest/gtest.h>

namespace zym {
namespace {

TEST(StoredText, EncodesAndDecodes) {
  struct Case {
    const char* text;  // code page text
    const char* stored;
  } cases[] = {
      {"  a  b%+", "++a+ b%%%2B"},
      {"a+b", "a%2Bb"},
      {"Left", "Left"},
      {"", ""},
      {"a ", "a+"},  // a trailing blank survives the INI reader's trimming
      {"a b ", "a b+"},
      {"caf\xE9", "caf%C3%A9"},  // UTF-8 of the code page letter
      {"line1\r\nline2\t", "line1%0D%0Aline2%09"},
      {"<MODBUSRTUQUERY a=\"1\"/>", "<MODBUSRTUQUERY a=\"1\"/>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeStoredText(c.text), c.stored) << c.text;
    EXPECT_EQ(DecodeStoredText(c.stored), c.text) << c.stored;
  }
}

TEST(StoredText, DecodesTextsWrittenByOtherMeans) {
  struct Case {
    const char* stored;
    const char* text;
  } cases[] = {
      {"a+b", "a b"},
      {"100%", "100%"},            // "%" without digits passes through
      {"%4G%z", "%4G%z"},
      {"caf\xE9+x", "caf\xE9 x"},  // a byte above 127: taken as it stands
      {"%E9t%E9", "\xE9t\xE9"},    // no valid UTF-8: the bytes themselves
      {"%C3%A9", "\xE9"},
      {"%E2%82%AC", "\x80"},       // the euro sign of the code page
      {"a ", "a "},
      // Not valid UTF-8, though lead and continuation bytes are in order:
      // the bytes themselves, not replacement characters.
      {"%C0%AF", "\xC0\xAF"},        // overlong "/"
      {"%E0%80%AF", "\xE0\x80\xAF"},  // overlong "/" in three bytes
      {"%ED%A0%80", "\xED\xA0\x80"},  // a surrogate
      {"%F4%90%80%80", "\xF4\x90\x80\x80"},  // above U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeStoredText(c.stored), c.text) << c.stored;
}

TEST(StoredText, NumbersInIniFiles) {
  struct FloatCase {
    double value;
    const char* text;
  } floats[] = {{0.0, "0"}, {1.0, "1"}, {0.5, "0.5"}, {-326.25, "-326.25"}, {1e20, "1E20"}, {1.5e-7, "1.5E-7"},
                {0.1, "0.1"}, {123456789012345.0, "123456789012345"}};
  for (const FloatCase& c : floats) {
    EXPECT_EQ(FloatToSettingsText(c.value), c.text);
    EXPECT_DOUBLE_EQ(SettingsTextToFloat(c.text), c.value) << c.text;
  }
  EXPECT_DOUBLE_EQ(SettingsTextToFloat("0,5"), 0.5);
  EXPECT_DOUBLE_EQ(SettingsTextToFloat("1.5e3"), 1500.0);
  for (const char* bad : {"", "abc", "1.5x", "nan", "inf", "1,5,3"}) EXPECT_EQ(SettingsTextToFloat(bad), 0.0) << bad;

  struct IntCase {
    const char* text;
    int32_t value;
  } ints[] = {{"326", 326}, {"-5", -5}, {"0x1F", 31}, {"0xFFFFFFFF", -1}, {"2147483647", 2147483647},
              {"2147483648", 0}, {"12a", 0}, {"", 0}, {"0x", 0}, {" 1", 0}, {"--1", 0}};
  for (const IntCase& c : ints) EXPECT_EQ(SettingsTextToInt(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace zym

#include "config/zymStrHolderCodec.h"

#include <gtest/gtest.h>

namespace zym {
namespace {

TEST(StrHolderCodec, Version2IsHexOfUtf8XoredWithTheKey) {
  struct Case {
    const char* line;
    const char* key;
    const char* stored;
  } cases[] = {
      {"Left,Left", "", "4c6566742c4c656674"},
      {"", "", ""},
      {"\xFC", "", "c3bc"},          // code page ü is two UTF-8 bytes
      {"AB", "\x01", "4043"},         // key repeats over the line
      {"abc", "\x01\x02", "606062"},
      {"A", "\xFC", "82"},            // key in UTF-8 too: 0x41 ^ 0xC3
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeStrHolderLine(c.line, c.key), c.stored) << c.line;
    EXPECT_EQ(DecodeStrHolderLine(c.stored, c.key, 2), c.line) << c.stored;
  }
}

TEST(StrHolderCodec, KeyedLinesComeBackUnchanged) {
  const char* lines[] = {"spMinInt.Value,Min interval", "", ";---short---", "Gr\xFC\xDF" "e \x80 \xE9t\xE9", "  spaced  "};
  for (const char* key : {"", "k", "secret key", "\xE4\xF6\xFC"}) {
    for (const char* line : lines) {
      EXPECT_EQ(DecodeStrHolderLine(EncodeStrHolderLine(line, key), key, 2), line) << key << " / " << line;
    }
  }
}

TEST(StrHolderCodec, Version2DecodingOfOddAndInvalidElements) {
  struct Case {
    const char* element;
    const char* line;
  } cases[] = {
      {"4c6", "L"},          // a trailing odd character is dropped
      {"4C65", "Le"},        // upper-case digits are accepted
      {"x1", "\x01"},        // bad high digit counts as 0
      {"4x41", " A"},        // bad low digit makes the byte a space
      {"zz", " "},
      {"4", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeStrHolderLine(c.element, "", 2), c.line) << c.element;
  EXPECT_EQ(DecodeStrHolderLine("4x", "\x01", 2), "!");  // the space is keyed like any byte
}

TEST(StrHolderCodec, OlderVersionsAreRead) {
  // Version 1: hex of the 8-bit text, keyed with the 8-bit key.
  EXPECT_EQ(DecodeStrHolderLine("fc41", "", 1), "\xFC" "A");
  EXPECT_EQ(DecodeStrHolderLine("4043", "\x01", 1), "AB");
  EXPECT_EQ(DecodeStrHolderLine("4xzz4", "", 1), "  ");
  // Version 0: the text itself, keyed, cut to 255 characters.
  EXPECT_EQ(DecodeStrHolderLine("Left", "", 0), "Left");
  EXPECT_EQ(DecodeStrHolderLine("@C", "\x01", 0), "AB");
  EXPECT_EQ(DecodeStrHolderLine(std::string(300, 'a'), "", 0), std::string(255, 'a'));
}

}  // namespace
}  // namespace zym

/*
 * Pins down how configuration text is read: ReadConfigInt for numbers, ReadConfigBool for check
 * boxes held in an element of a parsed TXmlTree, and SplitConfigList for comma lists.
 */
#include "dnp3/config/ConfigValues.h"

#include <gtest/gtest.h>

namespace zym {
namespace {

TEST(ConfigValues, Integers) {
  // A sign and surrounding whitespace are accepted, and '$' starts hexadecimal in either case.
  // "$FFFFFFFF" is taken as a 32-bit pattern and gives -1. Out-of-range decimals, empty text, a
  // lone sign or '$', "0x", fractions, exponents and inner spaces all give the default 99.
  const std::pair<const char*, int32_t> cases[] = {
      {"0", 0},           {"42", 42},          {"-7", -7},        {"+7", 7},
      {"  12", 12},       {"$1E", 30},         {"$ff", 255},      {"-$10", -16},
      {"$FFFFFFFF", -1},  {"2147483647", 2147483647},             {"-2147483648", INT32_MIN},
      {"2147483648", 99}, {"$100000000", 99},  {"", 99},          {"$", 99},
      {"-", 99},          {"12 ", 12},         {"1.5", 99},       {"0x10", 99},
      {"x", 99},          {"1e3", 99},         {"\r\n\t7 \n", 7}, {"1 2", 99},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ReadConfigInt(text, 99), value) << '"' << text << '"';
}

TEST(ConfigValues, CheckBoxes) {
  struct TCase {
    const char* Xml;
    bool Default;
    bool Expected;
  };
  // Element text, when present, decides: "1" is true, and anything else is false whatever the
  // default. Without text, the check attribute decides: 2 is true, 0, 1, 3 and 5 are false, and 4
  // and 9 keep the default. The attribute name matches in any case, and a missing element keeps
  // the default.
  const TCase cases[] = {
      {"<E>1</E>", false, true},
      {"<E>true</E>", true, false},
      {"<E>0</E>", true, false},
      {"<E> 1\n</E>", false, true},  // pretty-printed
      {"<E> 0</E>", true, false},
      {"<E check=\"2\"/>", false, true},
      {"<E check=\"0\"/>", true, false},
      {"<E check=\"1\"/>", true, false},
      {"<E check=\"3\"/>", true, false},
      {"<E check=\"5\"/>", true, false},
      {"<E check=\"4\"/>", true, true},
      {"<E check=\"4\"/>", false, false},
      {"<E check=\"9\"/>", true, true},
      {"<E check=\"x\"/>", false, false},
      {"<E/>", true, true},
      {"<E check=\"2\">0</E>", false, false},  // text decides before the attribute
      {"<E CHECK=\"2\"/>", false, true},
      {"<F>1</F>", true, true},                // missing element
  };
  for (const TCase& c : cases) {
    const TXmlTree tree = TXmlTree::Parse(c.Xml);
    // For the "<F>" case FindDescendant finds no "E", and ReadConfigBool must then return the
    // default.
    EXPECT_EQ(ReadConfigBool(tree.Document().FindDescendant("E"), c.Default), c.Expected) << c.Xml;
  }
}

TEST(ConfigValues, Lists) {
  // Items are split at commas and trimmed of whitespace, and empty items are dropped.
  EXPECT_EQ(SplitConfigList("a, b ,,c"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(SplitConfigList(" , ,"), std::vector<std::string>{});
  EXPECT_EQ(SplitConfigList(""), std::vector<std::string>{});
  EXPECT_EQ(SplitConfigList("\tAI7 "), std::vector<std::string>{"AI7"});
}

}  // namespace
}  // namespace zym

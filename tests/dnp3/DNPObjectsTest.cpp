/*
 * Tests the DNP3 object catalogue DNPObjects and its helpers. FindDNPObject looks an entry up by a
 * group and variation code (group in the high octet), and FindResponseObject does the same for a
 * response header. ObjectCaption and MemoryTypeCaption build captions from a TTextResources.
 * BuildMemoryTypeList joins entries into the list offered for requests, and PointLayout gives the
 * octets of one point. Entries are addressed both by code and by catalogue index, so the index
 * order the tests use is part of the catalogue's contract.
 */
#include "dnp3/app/DNPObjects.h"

#include <gtest/gtest.h>

#include "dnp3/app/ObjectCaptions.h"
#include "dnp3/app/PointLayout.h"

namespace zym {
namespace {

TEST(DNPObjects, FindByObjVar) {
  // The result is the catalogue index, or -1 for any code not catalogued, 0x0000 included.
  EXPECT_EQ(FindDNPObject(0x1E01), 35);
  EXPECT_EQ(FindDNPObject(0x0101), 0);
  EXPECT_EQ(FindDNPObject(0x3C04), 60);
  EXPECT_EQ(FindDNPObject(0x4605), -1);  // file transport is not catalogued
  EXPECT_EQ(FindDNPObject(0x0000), -1);
  EXPECT_EQ(DNPObjects[FindDNPObject(0x3301)].MemoryType, "CTO");
}

// Octet strings are catalogued once per group; the variation of a response's
// header is the length of its points.
TEST(DNPObjects, ResponseObjectsOfEveryLength) {
  // Octet-string groups are catalogued only with variation 0.
  const int strings = FindDNPObject(0x6E00);
  const int events = FindDNPObject(0x6F00);
  ASSERT_GE(strings, 0);
  ASSERT_GE(events, 0);
  EXPECT_EQ(FindResponseObject(0x6E00), strings);
  // FindResponseObject maps every variation of these groups to that one entry, while FindDNPObject
  // finds no variation but 0.
  EXPECT_EQ(FindResponseObject(0x6E05), strings);
  EXPECT_EQ(FindResponseObject(0x6EFF), strings);
  EXPECT_EQ(FindResponseObject(0x6F01), events);
  EXPECT_EQ(FindDNPObject(0x6E05), -1);
  EXPECT_EQ(FindResponseObject(0x1E01), 35);
  EXPECT_EQ(FindResponseObject(0x7001), -1);
  // Given a point length, PointLayout takes it as the value size, up to 255 octets.
  EXPECT_EQ(PointLayout(DNPObjects[strings], 5).ValueSize, 5);
  EXPECT_EQ(PointLayout(DNPObjects[strings], 255).Size(), 255u);
}

TEST(DNPObjects, Captions) {
  // A default-constructed TTextResources holds the English texts the captions below expect.
  const TTextResources texts;
  // A caption is the memory-type text followed by qualifiers in parentheses, such as change, time,
  // width and flag.
  const std::pair<int, const char*> cases[] = {
      {0, "Discrete Inputs"},
      {1, "Discrete Inputs (w/ status)"},
      {4, "Discrete Inputs (Change, w/ relative time)"},
      {6, "Discrete Outputs (w/ status)"},
      {19, "Counters (Frozen, w/ time, 32-bit)"},
      {22, "Counters (Frozen, Delta, w/ time, 16-bit)"},
      {29, "Counters (Delta, Change, w/o time, 32-bit)"},
      {39, "Analog Inputs (32-bit)"},
      {40, "Analog Inputs (16-bit)"},
      {51, "Analog Inputs (w/o flag, 16-bit, Deadband)"},
      {56, "Analog Outputs (16-bit)"},
      {57, "Class 0"},
      {60, "Class 3"},
  };
  for (const auto& [index, caption] : cases) EXPECT_EQ(ObjectCaption(DNPObjects[index], texts), caption) << index;
  // Entries past the fixed indices are found by code, so they do not rely on their position in the
  // catalogue.
  const std::pair<uint16_t, const char*> added[] = {
      {0x0301, "Double-bit Inputs"},
      {0x0302, "Double-bit Inputs (w/ status)"},
      {0x0403, "Double-bit Inputs (Change, w/ relative time)"},
      {0x0B02, "Discrete Outputs (Change, w/ time)"},
      {0x0C01, "Control Relay Output Blocks (8-bit)"},
      {0x0D01, "Discrete Output Commands (Change, w/o time)"},
      {0x1706, "Counters (Frozen, Change, w/ time, 16-bit)"},
      {0x1F08, "Analog Inputs (Frozen, 64-bit, float)"},
      {0x2007, "Analog Inputs (Change, w/ time, 32-bit, float)"},
      {0x2106, "Analog Inputs (Frozen, Change, 64-bit, float)"},
      {0x2203, "Analog Inputs (w/o flag, 32-bit, Deadband, float)"},
      {0x2A04, "Analog Outputs (Change, w/ time, 16-bit)"},
      {0x2B08, "Analog Output Commands (Change, w/ time, 64-bit, float)"},
      {0x3201, "Time and Date"},
      {0x3203, "Recorded Time"},
      {0x3302, "Common Time of Occurrence (unsynchronized)"},
      {0x3401, "Delay (16-bit, coarse)"},
      {0x5001, "Internal Indications"},
      {0x6601, "Unsigned Integers (8-bit)"},
      {0x6E00, "Octet Strings"},
      {0x6F00, "Octet Strings (Change)"},
  };
  for (const auto& [objVar, caption] : added) {
    const int index = FindDNPObject(objVar);
    ASSERT_GE(index, 0) << objVar;
    EXPECT_EQ(ObjectCaption(DNPObjects[index], texts), caption) << objVar;
  }
}

TEST(DNPObjects, MemoryTypeCaptions) {
  const TTextResources texts;
  // Words match only in upper case. "CLASS" followed by a character gives "Class" and that
  // character, while lower case, empty and shorter words give an empty caption.
  const std::pair<const char*, const char*> cases[] = {
      {"DI", "Discrete Inputs"}, {"DO", "Discrete Outputs"}, {"AI", "Analog Inputs"},
      {"AO", "Analog Outputs"},  {"CNT", "Counters"},        {"CLASS2", "Class 2"},
      {"CLASSX", "Class X"},     {"class1", ""},            {"ai", ""},
      {"", ""},                  {"CLAS", ""},
  };
  for (const auto& [word, caption] : cases) EXPECT_EQ(MemoryTypeCaption(word, texts), caption) << word;
}

TEST(DNPObjects, MemoryTypeList) {
  const TTextResources texts;
  // The list has the form caption==code joined by "||", in catalogue order, with each code as four
  // upper-case hex digits.
  const std::string list = BuildMemoryTypeList(texts);
  EXPECT_TRUE(list.starts_with("Discrete Inputs==0101||Discrete Inputs (w/ status)==0102||"
                               "Discrete Inputs (Change, w/o time)==0201||"))
      << list.substr(0, 120);
  // The class entries are followed directly by the double-bit inputs, so catalogue order carries
  // into the list.
  EXPECT_NE(list.find("||Class 2==3C03||Class 3==3C04||Double-bit Inputs==0301||"), std::string::npos);
  EXPECT_TRUE(list.ends_with("||Octet Strings==6E00||Octet Strings (Change)==6F00"));
  // Objects that only ever come in a response are no choice for a request.
  for (const char* code : {"==0C01", "==3301", "==3302", "==3401", "==3402"})
    EXPECT_EQ(list.find(code), std::string::npos) << code;
  // Time and Date stays in the list although the other time objects checked above are left out.
  EXPECT_NE(list.find("||Time and Date==3201||"), std::string::npos);
}

TEST(DNPObjects, CaptionsFollowTranslatedTexts) {
  // SetText replaces single texts. Captions and the list are built from them at call time, so no
  // English "Counters" remains.
  TTextResources texts;
  texts.SetText(TTextId::Counters, "Zaehler");
  texts.SetText(TTextId::Bits32, "32 Bit");
  EXPECT_EQ(ObjectCaption(DNPObjects[7], texts), "Zaehler (32 Bit)");
  const std::string list = BuildMemoryTypeList(texts);
  EXPECT_NE(list.find("Zaehler (Frozen, w/ time, 16-bit)==1506"), std::string::npos);
  EXPECT_EQ(list.find("Counters"), std::string::npos);
}

TEST(DNPObjects, TextResourcesStartInEnglish) {
  const TTextResources texts;
  // Defaults holds one text per TTextId, kTextResourceCount in all.
  ASSERT_EQ(TTextResources::Defaults().size(), kTextResourceCount);
  // Some texts are printf-style formats that callers fill in.
  EXPECT_EQ(texts.Text(TTextId::InvalidCrc), "Invalid CRC (%.2x,%.2x)");
  EXPECT_EQ(texts.Text(TTextId::ItemsFormationError), "Error on items formation (%s)");
  EXPECT_EQ(texts.Text(TTextId::Deadband), "Deadband");
  EXPECT_EQ(texts.Text(TTextId::Unsynchronized), "unsynchronized");
}

// Octets of one point in a response, catalogue order; 0 for packed bits and
// for class objects, which never carry points.
constexpr unsigned kPointSizes[kDNPObjectCount] = {
    0, 1, 1, 7, 3, 0, 1,                                // 1.x, 2.x, 10.x
    5, 3, 5, 3, 4, 2, 4, 2,                             // 20.x
    5, 3, 5, 3, 11, 9, 11, 9, 4, 2, 4, 2,               // 21.x
    5, 3, 5, 3, 11, 9, 11, 9,                           // 22.x
    5, 3, 4, 2, 5, 9,                                   // 30.x
    5, 3, 11, 9, 4, 2,                                  // 31.x
    5, 3, 11, 9,                                        // 32.x
    2, 4,                                               // 34.x
    5, 3, 5, 9,                                         // 40.x
};

TEST(DNPObjects, PointLayoutOfEveryObject) {
  // Only the first 57 entries have point sizes in the table above.
  for (int i = 0; i < 57; ++i) EXPECT_EQ(PointLayout(DNPObjects[i]).Size(), kPointSizes[i]) << i;
  EXPECT_EQ(PointLayout(DNPObjects[0]).Kind, TPointValueKind::PackedBit);
  EXPECT_EQ(PointLayout(DNPObjects[3]).Kind, TPointValueKind::StatusOctet);
  EXPECT_EQ(PointLayout(DNPObjects[3]).Time, TPointTime::Absolute);
  EXPECT_EQ(PointLayout(DNPObjects[4]).Time, TPointTime::Relative);
  EXPECT_EQ(PointLayout(DNPObjects[39]).Kind, TPointValueKind::Float32);
  EXPECT_EQ(PointLayout(DNPObjects[40]).Kind, TPointValueKind::Float64);
  // Analog values are signed; counters are not.
  EXPECT_EQ(PointLayout(DNPObjects[35]).Kind, TPointValueKind::Signed);
  EXPECT_EQ(PointLayout(DNPObjects[7]).Kind, TPointValueKind::Unsigned);
  // Index 51 is the deadband object, whose value is unsigned although it sits among the analog
  // inputs.
  EXPECT_EQ(PointLayout(DNPObjects[51]).Kind, TPointValueKind::Unsigned);  // 34.1 deadband
  EXPECT_EQ(PointLayout(DNPObjects[35]).Status, TStatusPlace::BeforeValue);
  // Index 37, a 4-octet point in the table, carries no status octet.
  EXPECT_EQ(PointLayout(DNPObjects[37]).Status, TStatusPlace::None);
  // Objects without a width of their own: odd variations 4 octets, even 2.
  EXPECT_EQ(PointLayout(DNPObjects[57]).ValueSize, 4);
  EXPECT_EQ(PointLayout(DNPObjects[58]).ValueSize, 2);
}

}  // namespace
}  // namespace zym

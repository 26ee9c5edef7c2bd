/*
 * Tests the parsing of item lines of the form "path,location" into property path, location, subkey
 * and value name, and the building of registry key paths and INI section names from a subkey and a
 * prefix. Each case lists the expected parts, and the loops check them against the parser's
 * result.
 */
#include "config/zymWregItemLine.h"

#include <gtest/gtest.h>

namespace zym {
namespace {

// Spaces around parts are trimmed, but one before a ";" stays; a ";" with no comma separates path
// from location; the location is split at its last backslash into subkey and value name, and
// doubled backslashes collapse, e.g. \\A\\\\B\\C gives subkey A\B and name C. Blank lines, comment
// lines and lines with an empty path are ignored.
TEST(ItemLine, SplitsPathLocationSubKeyAndValueName) {
  struct Case {
    const char* line;
    bool ignored;
    const char* path;
    const char* location;
    const char* subKey;
    const char* valueName;
  } cases[] = {
      {"Left,Left", false, "Left", "Left", "", "Left"},
      {"lblParams.Caption,Parser config", false, "lblParams.Caption", "Parser config", "", "Parser config"},
      {"  X , Sub\\Name  ", false, "X", "Sub\\Name", "Sub", "Name"},
      {"Left,Left ;note", false, "Left", "Left ", "", "Left "},
      {"A;B", false, "A", "B", "", "B"},
      {"A,B;C,D", false, "A", "B", "", "B"},
      {"P,\\\\A\\\\\\\\B\\\\C", false, "P", "\\\\A\\\\\\\\B\\\\C", "A\\B", "C"},
      {"P,\\\\Name", false, "P", "\\\\Name", "", "Name"},
      {"OnlyPath", false, "OnlyPath", "", "", ""},
      {"?,", false, "?", "", "", ""},
      {"", true, "", "", "", ""},
      {" \t ", true, "", "", "", ""},
      {";---short---", true, "", "", "", ""},
      {"  ;Left,Left", true, "", "", "", ""},
      {",Value", true, "", "Value", "", ""},
  };
  for (const Case& c : cases) {
    TWregItemLine item = ParseItemLine(c.line);
    EXPECT_EQ(item.ignored, c.ignored) << c.line;
    // The other parts of ignored lines are not checked: ",Value" still fills its location.
    if (item.ignored) continue;
    EXPECT_EQ(item.propertyPath, c.path) << c.line;
    EXPECT_EQ(item.location, c.location) << c.line;
    EXPECT_EQ(item.subKey, c.subKey) << c.line;
    EXPECT_EQ(item.valueName, c.valueName) << c.line;
  }
}

TEST(ItemLine, KeyPathsAndIniSections) {
  // A trailing backslash of the base is dropped when the subkey is empty; otherwise base and
  // subkey are joined by one backslash.
  EXPECT_EQ(ItemKeyPath("\\Software\\Maker\\App\\", ""), "\\Software\\Maker\\App");
  EXPECT_EQ(ItemKeyPath("\\Software\\Maker\\App", "A\\B"), "\\Software\\Maker\\App\\A\\B");

  // Backslashes become dots; with useCommon an empty subkey adds "Common", unless the prefix ends
  // in a backslash or slash, which is then dropped; without useCommon an empty subkey gives just
  // the prefix.
  struct Case {
    const char* subKey;
    const char* prefix;
    bool useCommon;
    const char* section;
  } cases[] = {
      {"", "", true, "Common"},       {"", "DNP", true, "DNP.Common"}, {"", "DNP\\", true, "DNP"},
      {"", "DNP/", true, "DNP"},      {"A\\B", "DNP", true, "DNP.A.B"}, {"A\\B", "", true, "A.B"},
      {"", "", false, ""},            {"", "DNP", false, "DNP"},        {"Sub", "X\\Y", false, "X.Y.Sub"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ItemIniSection(c.subKey, c.prefix, c.useCommon), c.section) << c.subKey << " | " << c.prefix;
}

}  // namespace
}  // namespace zym

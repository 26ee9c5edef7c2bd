// The core's text and record forms: parser items, custom commands, data
// paths, the module information record, log folding and the options answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "plugins/zymLogData.h"
#include "plugins/zymModuleInfo.h"
#include "plugins/zymModulePaths.h"
#include "plugins/zymOptionsAnswer.h"
#include "plugins/zymParserItems.h"
#include "plugins/zymPluginCustomCmd.h"
#include "zymplugin.h"

namespace zym {
namespace {

// The text form is one item per line, with its fields Description|Name|Type|Extra separated by '|'
// and the lines ended by CRLF.
TEST(ParserItems, StandardItemsAsText) {
  const std::string text = ParserItemsToText(StandardParserItems());
  // The first line is cut at its CRLF. The trailing '|' shows that an item with no extra still
  // writes the empty fourth field.
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "Full data packet|FULL_DATA_PACKET|String|");
  EXPECT_NE(text.find("Datetime stamp|DATE_TIME_STAMP|DateTime|1"), std::string::npos);
  // The text form reads back to the same items.
  const TParserItemList back = ParseParserItems(text);
  // Equal sizes show that no standard line is dropped when the text is read back, so index 6 below
  // lines up with the seventh standard item.
  ASSERT_EQ(back.size(), StandardParserItems().size());
  EXPECT_EQ(back[6].Name, "CLIENTID");
  EXPECT_EQ(back[6].DataTypeIndex, ftInteger);
}

TEST(ParserItems, LineParsing) {
  struct Case {
    const char* line;
    const char* name;
    int type;
    const char* extra;
  } cases[] = {
      {"Value|V|float|x", "V", ftFloat, "x"},
      {"Value|V", "V", ftNone, ""},
      {"Value|V|NoSuchType|", "V", ftNone, ""},
      {"Value|V|CURRENCY", "V", 16, ""},
      {"Value|V||e", "V", ftNone, "e"},
  };
  // The type name matches whatever its case ("float", "CURRENCY"). A missing, empty or unknown
  // type gives ftNone, and a missing extra field reads as empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const TParserItemList items = ParseParserItems(c.line);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Description, "Value");
    EXPECT_EQ(items[0].Name, c.name);
    EXPECT_EQ(items[0].DataTypeIndex, c.type);
    EXPECT_EQ(items[0].Extra, c.extra);
  }
}

TEST(ParserItems, ShortAndEmptyLinesAreSkippedAndReadingGoesOn) {
  // CRLF, a bare LF and a bare CR all end a line. The empty line and the one-field "lonely" line
  // are dropped without stopping the reading, "B|b|" is kept with an empty type, and "Date" maps
  // to index 9.
  const TParserItemList items = ParseParserItems("A|a|Integer\r\n\r\nlonely\nB|b|\rC|c|Date\r\n");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Name, "a");
  EXPECT_EQ(items[1].Name, "b");
  EXPECT_EQ(items[2].Name, "c");
  EXPECT_EQ(items[2].DataTypeIndex, 9);
}

TEST(CustomCommands, TextRoundTripAndSkippedLines) {
  TzymPluginCustomCmdList list;
  // The second line has only four fields and is skipped. Both flags read true only from "1", so
  // "true" gives false, and Text writes the flags back as 0 or 1.
  list.AppendFromText("Read|Read all|R|1|0\r\nshort|line|x|1\r\n\r\nW|w|x|true|1\r\n");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_TRUE(list.Items(0).Flag1);
  EXPECT_FALSE(list.Items(1).Flag1);  // only "1" sets a flag
  EXPECT_TRUE(list.Items(1).Flag2);
  EXPECT_EQ(list.Text(), "Read|Read all|R|1|0\r\nW|w|x|0|1\r\n");
  // Reading the list's own text adds copies of both commands, so Count goes from 2 to 4.
  list.AppendFromText(list.Text());  // appended, not replaced
  EXPECT_EQ(list.Count(), 4);
}

TEST(ModulePaths, MakeFileName) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\"b*c/d:e<f>g?h\\i|j", "a-b-c-d-e-f-g-h-i-j"}, {"COM1", "_COM1"}, {"lpt", "_lpt"},
      {"con", "_con"},  {"console", "console"},          {"Nul", "_Nul"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeFileName(c.in, '-'), c.out) << c.in;
  // A segment made only of dots becomes as many underscores, so neither "." nor ".." can name the
  // current or the parent folder. Dots inside a longer name stay.
  EXPECT_EQ(MakePathSegment("..", '-'), "__");
  EXPECT_EQ(MakePathSegment(".", '-'), "_");
  EXPECT_EQ(MakePathSegment("a..b", '-'), "a..b");
}

TEST(ModulePaths, ConfigIdFromPrefix) {
  struct Case {
    const char* prefix;
    const char* id;
  } cases[] = {
      {"{ Station : Line 2 }", "Line 2"}, {"{ Station }", "Station"}, {"Station", ""},
      {"x{a:b:c}y", "b:c"},               {"}{a}", ""},
  };
  // The id is the trimmed text between the first '{' and the next '}', taken after the first ':'
  // when there is one, so "a:b:c" gives "b:c". Without a '{' before a '}' the result is empty.
  for (const Case& c : cases) EXPECT_EQ(ConfigIdFromPrefix(c.prefix), c.id) << c.prefix;
}

TEST(ModulePaths, HostTextNeverLeavesTheDataFolder) {
  const std::string base = std::string("/data") + PathDelim;
  // The folders below the base, written with '/' and joined with the system's delimiter.
  const auto under = [&](std::string folders) {
    std::replace(folders.begin(), folders.end(), '/', PathDelim);
    return base + folders;
  };
  // Each argument becomes one segment. "../../etc" has its slashes replaced with '-' before the
  // dot rule applies, so it cannot add folders. With an empty second argument only the config and
  // module folders follow the base, and "*" there drops the config segment.
  EXPECT_EQ(ModuleDataPath(base, "", "..", "DNP3"), under("__/DNP3/"));
  EXPECT_EQ(ModuleDataPath(base, "", "../../etc", "DNP3"), under("..-..-etc/DNP3/"));
  EXPECT_EQ(ModuleDataPath(base, "", "", "."), under("_/"));
  EXPECT_EQ(ModuleDataPath(base, "*", "cfg", "DNP3"), under("DNP3/"));
  EXPECT_EQ(ModuleDataPath(base, "logs", "cfg", "DNP3"), under("logs/cfg/DNP3/"));
  // The application name is the segment after the maker under \Software, with its blanks trimmed.
  // A path that ends at the maker gives an empty name.
  EXPECT_EQ(AppNameFromRegistryPath("\\Software\\Maker\\ the App \\Plugins"), "the App");
  EXPECT_EQ(AppNameFromRegistryPath("\\Software\\Maker"), "");
}

TEST(ModuleInfo, SizesAndPlacement) {
  TModuleInfoContent c;
  c.ModuleType = 3;
  c.Capabilities = 4;
  c.Description = "DNP3";
  c.Commands = "A|b|c|1|0\r\n";
  // The full size is the header plus the 4 bytes of "DNP3" plus the 11 bytes of the command line
  // (9 characters and CRLF), with no terminators.
  const int32_t full = static_cast<int32_t>(sizeof(TPluginModuleInfo) + 4 + 11);
  int32_t needed = -1;
  // A null buffer writes nothing, only reports the size needed, and returns false.
  EXPECT_FALSE(WriteModuleInfo(nullptr, c, needed));
  EXPECT_EQ(needed, full);

  std::vector<uint8_t> buf(200, 0xEE);
  uint32_t size = sizeof(TPluginModuleInfo);
  // The first four bytes of the buffer carry the size the caller offers. Here it covers the header
  // alone, so the header is filled and the strings are left out.
  std::memcpy(buf.data(), &size, 4);
  EXPECT_FALSE(WriteModuleInfo(buf.data(), c, needed));  // header only
  TPluginModuleInfo h;
  std::memcpy(&h, buf.data(), sizeof h);
  // The unary plus makes a copy, so EXPECT_EQ never binds a reference to the field. The module
  // type sits in the low 16 bits and the capabilities in the high 16, so 3 | 4 << 16 gives
  // 0x40003.
  EXPECT_EQ(+h.ModuleTypes, 3u | (4u << 16));
  EXPECT_EQ(+h.InterfaceVersion, 4u);
  EXPECT_EQ(+h.DescriptionLength, 0u);
  EXPECT_EQ(buf[sizeof h], 0xEE);  // nothing written past the header

  size = 200;
  std::memcpy(buf.data(), &size, 4);
  // 200 bytes cover the 15 bytes of text after the header, so the call succeeds. StructSize keeps
  // the caller's 200, not the size needed.
  EXPECT_TRUE(WriteModuleInfo(buf.data(), c, needed));
  std::memcpy(&h, buf.data(), sizeof h);
  EXPECT_EQ(+h.StructSize, 200u);
  EXPECT_EQ(+h.ModuleVersion, 4.0f);
  EXPECT_EQ(+h.InfoFlag, 1);
  // Description and Commands point into the caller's buffer: Description starts right after the
  // header, and Commands starts right after the four description bytes, with no terminator between
  // them.
  EXPECT_EQ(+h.Description, reinterpret_cast<const char*>(buf.data() + sizeof h));
  EXPECT_EQ(std::string(h.Description, +h.DescriptionLength), "DNP3");
  EXPECT_EQ(+h.Commands, +h.Description + 4);
  EXPECT_EQ(std::string(h.Commands, +h.CommandsLength), c.Commands);
}

TEST(LogData, LineLayout) {
  // The text is the module name, ". " and the message after a leading marker byte that is built
  // from the first and last arguments.
  EXPECT_EQ(BuildLogLine(1, "DNP3", "No data for processing", false),
            "\x02" "DNP3. No data for processing");
  // An empty module name drops the "name. " prefix, and CR and LF each become a space, so "a\r\nb"
  // gives "a  b".
  EXPECT_EQ(BuildLogLine(0, "", "a\r\nb", true), "\x81" "a  b");
}

TEST(LogData, FoldingAndFetchRules) {
  // The list holds at most 3 lines. Repeats of the last line fold into it as " xN" instead of
  // taking a new line.
  TLogDataList log(3);
  for (int i = 0; i < 3; ++i) log.Add("warn");
  log.Add("other");
  log.Add("other");
  EXPECT_EQ(log.Text(), "warn x3\r\nother x2\r\n");

  int32_t total = 0;
  char buf[64];
  const int32_t need = static_cast<int32_t>(log.Text().size());
  // A buffer one byte short gets nothing: the call returns 0, puts the needed size in total and
  // keeps every line.
  EXPECT_EQ(log.Fetch(reinterpret_cast<uint8_t*>(buf), need - 1, total), 0);
  EXPECT_EQ(total, need);
  log.Add("other");  // repeated while waiting: the refused fetch wrote no count into the line
  // With room enough the call returns the bytes written, and those lines leave the list.
  EXPECT_EQ(log.Fetch(reinterpret_cast<uint8_t*>(buf), sizeof buf, total), total);
  EXPECT_EQ(std::string(buf, total), "warn x3\r\nother x3\r\n");
  EXPECT_EQ(log.Count(), 0);

  // Four different lines in a list of three push out "1".
  for (const char* l : {"1", "2", "3", "4"}) log.Add(l);
  EXPECT_EQ(log.Text(), "2\r\n3\r\n4\r\n");  // the oldest line left
  EXPECT_EQ(log.Fetch(nullptr, 0, total), 0);  // a zero-size buffer discards
  EXPECT_EQ(log.Count(), 0);
}

// The header is 24 bytes: an offset and a length for each of form, extra and script. Its three
// parts follow back to back, 4 + 0 + 6 = 10 bytes here.
TEST(OptionsAnswer, HeaderAndParts) {
  const std::string a = BuildOptionsAnswer("FORM", "", "SCRIPT");
  ASSERT_EQ(a.size(), 24u + 10u);
  TPluginOptionsAnswer h;
  std::memcpy(&h, a.data(), sizeof h);
  EXPECT_EQ(h.FormOffset, 24u);
  EXPECT_EQ(h.FormLength, 4u);
  EXPECT_EQ(h.ExtraOffset, 28u);
  EXPECT_EQ(h.ExtraLength, 0u);
  // The empty extra part still gets an offset, 28, the same as the script that follows it.
  EXPECT_EQ(h.ScriptOffset, 28u);
  EXPECT_EQ(a.substr(h.ScriptOffset), "SCRIPT");
}

}  // namespace
}  // namespace zym

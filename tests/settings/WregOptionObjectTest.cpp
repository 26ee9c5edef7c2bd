// The plug-in's option object stored and read back through the settings store.
#include <gtest/gtest.h>

#include <filesystem>

#include "WregFixture.h"
#include "config/DataSourceCfg.h"

namespace zym {
namespace {

// The item list of the plug-in module's Properties holder.
const std::initializer_list<const char*> kOptionLines = {
    "", "Left,Left", "Top,Top", "Height,Height", "Width,Width", ";---short---",
    "lblParams.Caption,Parser config", "OpenDialog.FileName,Open files dir", "SaveDialog.FileName,Save files dir",
    "spMinInt.Value,Min interval", "", "spLocalAddress.Value,Local address", "spRemoteAddress.Value,Remote address",
    "spCPURack.Value,CPU rack", "spCPUSlot.Value,CPU slot", "", "comboProto.ItemIndex,Proto", ""};

// The value names the option lines produce, in item order, which the INI test compares against its
// section's keys; the Remote address, CPU rack and CPU slot lines produce none of them.
const std::vector<std::string> kTenValues = {"Left", "Top", "Height", "Width", "Parser config", "Open files dir",
                                             "Save files dir", "Min interval", "Local address", "Proto"};

// Gives the object values of each stored kind plus edge cases: a negative integer, a multi-line
// text with CR LF, blanks, quotes and '+', an empty text, a byte above 127 and a fractional
// double.
void SetNonDefaults(TDataSourceCfg& cfg) {
  cfg.Left = -10;
  cfg.Top = 20;
  cfg.Height = 300;
  cfg.Width = 640;
  cfg.lblParams_Caption = "<MODBUSRTUQUERY>\r\n  <ITEM a=\"1+1\"/>\r\n</MODBUSRTUQUERY>";
  cfg.OpenDialog_FileName = "";
  cfg.SaveDialog_FileName = "C:\\Daten\\M\xFCller";
  cfg.spMinInt_Value = 250.5;
  cfg.comboProto_ItemIndex = 0;
  cfg.spLocalAddress_Value = 3;
}

// Compares exactly the ten fields the option lines cover, so it can also check a loaded object
// against a freshly built one.
void ExpectSameOptions(const TDataSourceCfg& a, const TDataSourceCfg& b) {
  EXPECT_EQ(a.Left, b.Left);
  EXPECT_EQ(a.Top, b.Top);
  EXPECT_EQ(a.Height, b.Height);
  EXPECT_EQ(a.Width, b.Width);
  EXPECT_EQ(a.lblParams_Caption, b.lblParams_Caption);
  EXPECT_EQ(a.OpenDialog_FileName, b.OpenDialog_FileName);
  EXPECT_EQ(a.SaveDialog_FileName, b.SaveDialog_FileName);
  EXPECT_EQ(a.spMinInt_Value, b.spMinInt_Value);
  EXPECT_EQ(a.comboProto_ItemIndex, b.comboProto_ItemIndex);
  EXPECT_EQ(a.spLocalAddress_Value, b.spLocalAddress_Value);
}

class WregOptionObject : public zymtest::WregFixture {};

TEST_F(WregOptionObject, SaveWritesTheTenValuesInTheRegistryAndLoadReadsThemBack) {
  TDataSourceCfg saved(nullptr), loaded(nullptr);
  SetNonDefaults(saved);
  // A value no item line writes is placed first, to show that saving leaves foreign values in the
  // key.
  auto stray = Key(kBase);
  stray->WriteString("Remote address", "7");
  EXPECT_TRUE(Store(kOptionLines).SaveItems(&saved));

  auto key = Key(kBase);
  std::vector<std::string> names = key->GetValueNames();
  EXPECT_EQ(names.size(), 11u);  // the ten and the stray one, which stays
  for (const std::string& name : kTenValues) EXPECT_TRUE(key->ValueExists(name)) << name;
  EXPECT_EQ(key->ReadString("Remote address"), "7");
  // Integers, the item index included, go in as REG_DWORD, while the double below is raw binary
  // and texts are REG_SZ.
  EXPECT_EQ(key->GetDataType("Left"), REG_DWORD);
  EXPECT_EQ(key->GetDataType("Proto"), REG_DWORD);
  EXPECT_EQ(key->ReadBinaryData("Min interval"), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0x50, 0x6F, 0x40}));
  EXPECT_EQ(key->GetDataType("Parser config"), REG_SZ);
  EXPECT_EQ(key->ReadString("Open files dir"), "");  // empty, not deleted
  // The backslashes stay, but the byte above 127 comes out as two percent-escaped octets.
  EXPECT_EQ(key->ReadString("Save files dir"), "C:\\Daten\\M%C3%BCller");

  EXPECT_TRUE(Store(kOptionLines).LoadItems(&loaded));
  ExpectSameOptions(loaded, saved);
}

TEST_F(WregOptionObject, SaveWritesTheTenValuesInAnIniFileAndLoadReadsThemBack) {
  TDataSourceCfg saved(nullptr), loaded(nullptr);
  SetNonDefaults(saved);
  // Switches the fixture's store to its INI file, so the same save now writes there instead of the
  // registry.
  UseIni();
  EXPECT_TRUE(Store(kOptionLines).SaveItems(&saved));

  auto ini = Ini();
  EXPECT_EQ(ini->ReadSections(), (std::vector<std::string>{"Common"}));
  EXPECT_EQ(ini->ReadSectionKeys("Common"), kTenValues);
  // In the INI file a double is plain decimal text with a dot, and an integer keeps its sign.
  EXPECT_EQ(ini->ReadString("Common", "Min interval", ""), "250.5");
  EXPECT_EQ(ini->ReadString("Common", "Left", ""), "-10");
  // CR and LF become %0D and %0A and the literal '+' becomes %2B; of the two blanks after the line
  // break the first is written as '+' and the second stays, while quotes and angle brackets are
  // left alone.
  EXPECT_EQ(ini->ReadString("Common", "Parser config", ""),
            "<MODBUSRTUQUERY>%0D%0A+ <ITEM a=\"1%2B1\"/>%0D%0A</MODBUSRTUQUERY>");

  EXPECT_TRUE(Store(kOptionLines).LoadItems(&loaded));
  ExpectSameOptions(loaded, saved);
}

TEST_F(WregOptionObject, EmptyStorageKeepsEveryDefault) {
  TDataSourceCfg cfg(nullptr), defaults(nullptr);
  // Load returns false when no item finds a stored value.
  EXPECT_FALSE(Store(kOptionLines).LoadItems(&cfg));
  UseIni();
  EXPECT_FALSE(Store(kOptionLines).LoadItems(&cfg));  // no INI file: the registry, still empty
  ExpectSameOptions(cfg, defaults);
  // 326 and 1.0 are the constructor's defaults, untouched by a load that finds nothing.
  EXPECT_EQ(cfg.Left, 326);
  EXPECT_EQ(cfg.spLocalAddress_Value, 1.0);
}

TEST_F(WregOptionObject, MissingIniFileIsReadFromTheRegistryButCreatedBySave) {
  TDataSourceCfg cfg(nullptr);
  // Written while the store still uses the registry; after UseIni the INI file does not exist yet.
  Key(kBase)->WriteInteger("Left", 5);
  UseIni();
  EXPECT_TRUE(Store(kOptionLines).LoadItems(&cfg));
  EXPECT_EQ(cfg.Left, 5);
  // Reading through the fallback must not create the INI file; only the save below does.
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
  EXPECT_TRUE(Store(kOptionLines).SaveItems(&cfg));
  EXPECT_EQ(Ini()->ReadString("Common", "Left", ""), "5");
}

TEST_F(WregOptionObject, IniSectionFollowsThePrefix) {
  TDataSourceCfg cfg(nullptr);
  // An empty prefix gives the section Common, a prefix without a trailing separator gets '.Common'
  // appended, and a trailing backslash or slash is dropped with nothing appended.
  struct Case {
    const char* prefix;
    const char* section;
  } cases[] = {{"", "Common"}, {"DNP", "DNP.Common"}, {"DNP\\", "DNP"}, {"Host/", "Host"}};
  for (const Case& c : cases) {
    // Each case starts without an INI file, so the section list holds only what this prefix
    // produces.
    std::filesystem::remove(IniPath());
    UseIni(c.prefix);
    EXPECT_TRUE(Store({"Left,Left"}).SaveItems(&cfg));
    EXPECT_EQ(Ini()->ReadSections(), (std::vector<std::string>{c.section})) << c.prefix;
  }
}

TEST_F(WregOptionObject, ItemListOfCommentsOnlyTouchesNothing) {
  TDataSourceCfg cfg(nullptr);
  UseIni();
  // Empty lines, lines beginning with ';' and lines of blanks are skipped; with no item left the
  // save reports false and creates no file.
  EXPECT_FALSE(Store({"", ";Left,Left", "  "}).SaveItems(&cfg));
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
}

TEST_F(WregOptionObject, LineDetailsDecideTheStoredPlace) {
  TDataSourceCfg cfg(nullptr);
  // 'Left ;note' keeps the blank before ';' in its value name, 'Top;Top' has no comma so the
  // property name serves as value name, the third path collapses its doubled backslashes into
  // subkey A\B and value C, and 'Height,' leaves nothing in the base key.
  EXPECT_TRUE(Store({"Left,Left ;note", "Top;Top", "Width,\\\\A\\\\\\\\B\\\\C", "Height,"}).SaveItems(&cfg));
  auto base = Key(kBase);
  EXPECT_EQ(base->GetValueNames(), (std::vector<std::string>{"Left ", "Top"}));
  // 481 is Width's default, written under the subkey the path built.
  EXPECT_EQ(Key(std::string(kBase) + "\\A\\B")->ReadInteger("C"), 481);
}

TEST_F(WregOptionObject, EscapedTextsBothWays) {
  TDataSourceCfg cfg(nullptr);
  cfg.lblParams_Caption = "a+b";
  UseIni();
  EXPECT_TRUE(Store({"lblParams.Caption,Parser config"}).SaveItems(&cfg));
  // A literal '+' is escaped on save so that it survives the load, which reads '+' as a blank.
  EXPECT_EQ(Ini()->ReadString("Common", "Parser config", ""), "a%2Bb");

  TDataSourceCfg back(nullptr);
  EXPECT_TRUE(Store({"lblParams.Caption,Parser config"}).LoadItems(&back));
  EXPECT_EQ(back.lblParams_Caption, "a+b");

  auto ini = Ini();
  ini->WriteString("Common", "Parser config", "a+b");  // written by other means
  ini->WriteString("Common", "Open files dir", "M\xFC+x");
  ini->UpdateFile();
  EXPECT_TRUE(Store({"lblParams.Caption,Parser config", "OpenDialog.FileName,Open files dir"}).LoadItems(&back));
  // Text written unescaped by other means is still unescaped on load, so its '+' turns into a
  // blank.
  EXPECT_EQ(back.lblParams_Caption, "a b");
  EXPECT_EQ(back.OpenDialog_FileName, "M\xFC x");  // a byte above 127: no UTF-8 decoding
}

// The INI file drops blanks around values: a text keeps its own.
TEST_F(WregOptionObject, TextsKeepTheirBlanksThroughAnIniFile) {
  UseIni();
  // Trailing, doubled and lone blanks all come back unchanged through the escaping.
  for (const char* text : {"a ", "  a  b  ", " ", "a b"}) {
    TDataSourceCfg cfg(nullptr), back(nullptr);
    cfg.lblParams_Caption = text;
    EXPECT_TRUE(Store({"lblParams.Caption,Parser config"}).SaveItems(&cfg));
    EXPECT_TRUE(Store({"lblParams.Caption,Parser config"}).LoadItems(&back));
    EXPECT_EQ(back.lblParams_Caption, text);
  }
}

TEST_F(WregOptionObject, RegistryValueOfTheWrongTypeIsDeletedOnLoad) {
  auto key = Key(kBase);
  key->WriteString("Min interval", "250");  // a double belongs in 8 bytes of REG_BINARY
  // Three binary bytes, and below a text where an integer belongs: both are of the wrong type.
  key->WriteBinaryData("Local address", {1, 2, 3});
  key->WriteString("Left", "12");
  key->WriteInteger("Top", 7);
  TDataSourceCfg cfg(nullptr);
  // True because Top was found; each mistyped value is deleted and its field keeps the default.
  EXPECT_TRUE(Store(kOptionLines).LoadItems(&cfg));
  EXPECT_EQ(cfg.spMinInt_Value, 0.0);
  EXPECT_EQ(cfg.spLocalAddress_Value, 1.0);
  EXPECT_EQ(cfg.Left, 326);
  EXPECT_EQ(cfg.Top, 7);  // the pass went on
  auto after = Key(kBase);
  // Only Top is left: the three mistyped values were deleted and the load wrote nothing back.
  EXPECT_EQ(after->GetValueNames(), (std::vector<std::string>{"Top"}));

  after->WriteString("Height", "400");  // found, though unusable: the line counts
  EXPECT_TRUE(Store({"Height,Height"}).LoadItems(&cfg));
  // 435 is Height's default: the text was deleted rather than converted, yet the load reports
  // true.
  EXPECT_EQ(cfg.Height, 435);
  EXPECT_FALSE(Key(kBase)->ValueExists("Height"));
}

TEST_F(WregOptionObject, IniNumbersThatCannotBeReadGiveZero) {
  // The INI file is filled before UseIni, and UpdateFile writes it out so the store reads what was
  // set.
  auto ini = Ini();
  ini->WriteString("Common", "Left", "0x20");
  ini->WriteString("Common", "Top", "twelve");
  ini->WriteString("Common", "Min interval", "12,5");
  ini->WriteString("Common", "Local address", "x");
  ini->UpdateFile();
  UseIni();
  TDataSourceCfg cfg(nullptr);
  EXPECT_TRUE(Store(kOptionLines).LoadItems(&cfg));
  // '0x20' reads as hexadecimal, 'twelve' and 'x' give zero, and '12,5' reads with the comma as
  // decimal separator.
  EXPECT_EQ(cfg.Left, 32);
  EXPECT_EQ(cfg.Top, 0);
  EXPECT_EQ(cfg.spMinInt_Value, 12.5);
  EXPECT_EQ(cfg.spLocalAddress_Value, 0.0);
}

}  // namespace
}  // namespace zym

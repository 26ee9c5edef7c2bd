// The settings store over the system registry: the plug-in's option object
// saved here is what the POSIX file store writes for it, value by value and
// form by form, and what that store wrote loads here unchanged.
#include "tests/win32/SystemRegistry.h"

#include "config/DataSourceCfg.h"
#include "config/zymWreg.h"

namespace zym {
namespace {

using test::ByName;
using test::ExportUserKey;
using test::Import;

// Each test deletes this key before and after it runs, so values left by another run never reach
// the export.
constexpr const char* kBase = "\\Software\\Maker\\Settings";

// The item list of the plug-in module's Properties holder.
const std::initializer_list<const char*> kOptionLines = {
    "", "Left,Left", "Top,Top", "Height,Height", "Width,Width", ";---short---",
    "lblParams.Caption,Parser config", "OpenDialog.FileName,Open files dir", "SaveDialog.FileName,Save files dir",
    "spMinInt.Value,Min interval", "", "spLocalAddress.Value,Local address", "spRemoteAddress.Value,Remote address",
    "spCPURack.Value,CPU rack", "spCPUSlot.Value,CPU slot", "", "comboProto.ItemIndex,Proto", ""};

// What the POSIX file store writes for the options SetOptions gives.
constexpr const char* kFileStoreText = R"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER]

[HKEY_CURRENT_USER\Software]

[HKEY_CURRENT_USER\Software\Maker]

[HKEY_CURRENT_USER\Software\Maker\Settings]
"Left"=dword:fffffff6
"Top"=dword:00000014
"Height"=dword:0000012c
"Width"=dword:00000280
"Parser config"="<MODBUSRTUQUERY>%0D%0A+ <ITEM a=\"1%2B1\"/>%0D%0A</MODBUSRTUQUERY>"
"Open files dir"=""
"Save files dir"="C:\\Daten\\M%C3%BCller"
"Min interval"=hex:00,00,00,00,00,50,6f,40
"Local address"=hex:00,00,00,00,00,00,08,40
"Proto"=dword:00000000

)";

// Sets a value for each option the expected text holds. The store names each value after the comma
// in its item line, so lblParams_Caption lands in "Parser config". The text shows Left = -10 as
// the 32-bit dword fffffff6. The remote address, CPU rack and CPU slot items, the blank lines and
// the ';' line get no value there.
void SetOptions(TDataSourceCfg& cfg) {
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

class SettingsStoreTest : public ::testing::Test {
 protected:
  // Points the store at kBase under the current user and hands it the item lines in their order;
  // if SelectRoot fails, the test stops before anything is deleted.
  void SetUp() override {
    ASSERT_TRUE(reg.SelectRoot(RegRoot::CurrentUser));
    reg.DeleteKey(kBase);
    store.RegistryRoot = rrHKEY_CURRENT_USER;
    store.RegistryPath = kBase;
    for (const char* line : kOptionLines) store.Components().Add(line);
  }
  void TearDown() override { reg.DeleteKey(kBase); }

  Registry reg;
  // The object under test; the Registry above only clears keys and, in the load test, writes the
  // expected values.
  TWreg store{nullptr};
};

TEST_F(SettingsStoreTest, SavesWhatTheFileStoreWrites) {
  TDataSourceCfg cfg(nullptr);
  SetOptions(cfg);
  ASSERT_TRUE(store.SaveItems(&cfg));
  // Both sides go through ByName and FormatRegText, so the order in which the system lists values
  // does not matter, only the names, forms and bytes.
  EXPECT_EQ(FormatRegText(ByName(ParseRegText(kFileStoreText))), FormatRegText(ExportUserKey(kBase)));
}

TEST_F(SettingsStoreTest, LoadsWhatTheFileStoreWrote) {
  const RegKey text = ParseRegText(kFileStoreText);
  // Writes the values through Registry, each in its own form, so LoadItems reads what the file
  // store would have left rather than what SaveItems wrote.
  Import(reg, *text.FindPath(SplitRegPath("HKEY_CURRENT_USER\\Software\\Maker\\Settings")), kBase);
  TDataSourceCfg expected(nullptr), loaded(nullptr);
  SetOptions(expected);
  ASSERT_TRUE(store.LoadItems(&loaded));
  EXPECT_EQ(expected.Left, loaded.Left);
  EXPECT_EQ(expected.Top, loaded.Top);
  EXPECT_EQ(expected.Height, loaded.Height);
  EXPECT_EQ(expected.Width, loaded.Width);
  EXPECT_EQ(expected.lblParams_Caption, loaded.lblParams_Caption);
  EXPECT_EQ(expected.OpenDialog_FileName, loaded.OpenDialog_FileName);
  EXPECT_EQ(expected.SaveDialog_FileName, loaded.SaveDialog_FileName);
  // Compared exactly: the expected text holds each double option as eight raw bytes, not as text.
  EXPECT_EQ(expected.spMinInt_Value, loaded.spMinInt_Value);
  EXPECT_EQ(expected.spLocalAddress_Value, loaded.spLocalAddress_Value);
  EXPECT_EQ(expected.comboProto_ItemIndex, loaded.comboProto_ItemIndex);
}

}  // namespace
}  // namespace zym

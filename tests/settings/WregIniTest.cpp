// INI deletion and listing of the settings store, its failures, and several
// processes saving into one INI file.
#include <gtest/gtest.h>

#include <filesystem>

#include "WregFixture.h"
#include "WriterProcesses.h"
#include "common/zymParamLst.h"
#include "platform/FileLock.h"

namespace zym {
namespace {

class WregIni : public zymtest::WregFixture {
 protected:
  void WriteIni(const char* text) { WriteFileAtomically(IniPath(), text); }
};

TEST_F(WregIni, DeleteErasesSectionBranchesOrOneKey) {
  WriteIni("[P]\nk=1\nj=2\n[P.A]\nx=1\n[p.a.X]\ny=1\n[P.AB]\nz=1\n");
  UseIni("P");
  TStringList items;
  zymtest::SetLines(items, {"x,A", "y,k"});
  EXPECT_TRUE(store_.DeleteItems(items));
  auto ini = Ini();
  EXPECT_EQ(ini->ReadSections(), (std::vector<std::string>{"P", "P.AB"}));
  EXPECT_EQ(ini->ReadSectionKeys("P"), (std::vector<std::string>{"j"}));
}

TEST_F(WregIni, ListsSectionsOneLevelDownAndKeys) {
  WriteIni("[P]\nk=1\n[P.A]\nx=1\n[P.A.X]\ny=1\n[P.B ]\n[Q.C]\n[P.Common]\nv=1\nw=2\n");
  UseIni("P");
  TStringList items;
  EXPECT_TRUE(store_.ListKeyNames(items));
  EXPECT_EQ(items.Text(), "A\r\nB\r\nCommon\r\n");

  UseIni("");
  items.Clear();
  EXPECT_TRUE(store_.ListKeyNames(items));  // no section: every section name
  EXPECT_EQ(items.Count(), 6);

  UseIni("P");
  zymtest::SetLines(items, {"x,A\\", "x,Value"});
  EXPECT_TRUE(store_.ListValueNames(items));
  EXPECT_EQ(items.Text(), "x\r\nv\r\nw\r\n");  // P.A, then P.Common
}

// The file does not keep blanks around names, so a value name that ends in
// one must still find on load what save wrote.
TEST_F(WregIni, ValueNameWithATrailingBlankReadsBackWhatWasSaved) {
  TzymParamsList saved, loaded;
  saved.Add("Left", Variant::FromInt32(5));
  UseIni();
  EXPECT_TRUE(Store({"Left,Left ;note"}).SaveItems(&saved));
  EXPECT_TRUE(Store({"Left,Left ;note"}).LoadItems(&loaded));
  EXPECT_EQ(loaded.GetValue("Left").ToAnsi(), "5");
}

TEST_F(WregIni, FileThatCannotBeReadOrWrittenFailsThePass) {
  TzymParamsList values;
  values.Add("Left", Variant::FromInt32(1));
  std::filesystem::create_directory(IniPath());
  UseIni();
  EXPECT_THROW(Store({"Left,Left"}).SaveItems(&values), EFileError);
  EXPECT_THROW(Store({"Left,Left"}).LoadItems(&values), EFileError);

  // A link into a folder that does not exist reads as an empty file but
  // cannot be written back: the save must not report success.
  std::string link = folder_.File("link.ini");
  std::filesystem::create_symlink(folder_.File("missing/settings.ini"), link);
  store_.INIFile = link;
  EXPECT_THROW(Store({"Left,Left"}).SaveItems(&values), EFileError);
}

// Several processes each run many save passes into one INI file, each pass
// adding its own value; the INI file lock keeps every pass whole.
TEST_F(WregIni, ProcessesSavingToOneFileLoseNoValue) {
  constexpr int kProcesses = 2, kPasses = 40;
  zymtest::RunWritersAtOnce("settings-store", IniPath(), kProcesses, kPasses);
  auto ini = Ini();
  EXPECT_EQ(ini->ReadSectionKeys("Common").size(), static_cast<size_t>(kProcesses * kPasses));
  EXPECT_EQ(ini->ReadString("Common", "p1_39", ""), "39");
}

}  // namespace
}  // namespace zym

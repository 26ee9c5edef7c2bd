// Registry roots, deletion and listing of the settings store.
#include <gtest/gtest.h>

#include <filesystem>

#include "WregFixture.h"
#include "common/zymParamLst.h"

namespace zym {
namespace {

class WregRegistry : public zymtest::WregFixture {};

TEST_F(WregRegistry, FirstRootThatCannotBeWrittenFallsBackToTheSecond) {
  // A folder where the local machine root's file would go makes that root unwritable, so the save
  // must go to the second root.
  std::filesystem::create_directory(folder_.File("HKEY_LOCAL_MACHINE.reg"));
  TzymParamsList values;
  values.Add("Left", Variant::FromInt32(1));
  EXPECT_TRUE(Store({"Left,Left"}).SaveItems(&values));
  EXPECT_EQ(Key(kBase, RegRoot::CurrentUser)->ReadString("Left"), "1");
}

TEST_F(WregRegistry, RootNoneFailsEveryPass) {
  TzymParamsList values;
  values.Add("Left", Variant::FromInt32(1));
  Key(kBase, RegRoot::CurrentUser)->WriteString("Left", "2");
  // rrNone and the out-of-range codes 6 and 0x85 each make save and load fail outright, without
  // trying the valid second root.
  for (uint8_t none : {uint8_t(rrNone), uint8_t(6), uint8_t(0x85)}) {
    store_.RegistryRoot = none;
    store_.SecondRegistryRoot = rrHKEY_CURRENT_USER;
    EXPECT_FALSE(Store({"Left,Left"}).SaveItems(&values));
    EXPECT_FALSE(Store({"Left,Left"}).LoadItems(&values));
  }
  // The failed loads left the list's value alone, though current user holds 2.
  EXPECT_EQ(values.GetValue("Left").ToInt32(), 1);
  store_.RegistryRoot = 0x80 | rrHKEY_CURRENT_USER;  // only the low seven bits count
  EXPECT_TRUE(Store({"Left,Left"}).LoadItems(&values));
  EXPECT_EQ(values.GetValue("Left").ToAnsi(), "2");
}

TEST_F(WregRegistry, LoadDoesNotCreateTheBasePath) {
  TzymParamsList values;
  EXPECT_FALSE(Store({"Left,Left"}).LoadItems(&values));
  Registry reg;
  ASSERT_TRUE(reg.SelectRoot(RegRoot::LocalMachine));
  // A load that finds nothing must not leave the base path behind.
  EXPECT_FALSE(reg.KeyExists(kBase));
}

TEST_F(WregRegistry, DeleteNeedsAKeyThreeLevelsDeep) {
  Key("\\Software\\App")->WriteInteger("Left", 1);
  // Two levels below the root, short of the three deletion requires, so nothing is removed.
  store_.RegistryPath = "\\Software\\App";
  TStringList items;
  zymtest::SetLines(items, {"Left,Left"});
  EXPECT_FALSE(store_.DeleteItems(items));
  EXPECT_TRUE(Key("\\Software\\App")->ValueExists("Left"));
}

TEST_F(WregRegistry, DeleteRemovesValuesEmptyKeysAndKeyTrees) {
  Key(std::string(kBase) + "\\Sub")->WriteInteger("One", 1);
  Key(std::string(kBase) + "\\Sub")->WriteInteger("Two", 2);
  Key(std::string(kBase) + "\\Tree\\Deep")->WriteInteger("x", 1);
  Key(kBase)->WriteInteger("Keep", 1);
  TStringList items;
  // 'Sub\One' names a value and removes only it, and 'Tree' names a key and removes it with all
  // its subkeys; only the part after the comma matters here.
  zymtest::SetLines(items, {"a,Sub\\One", "b,Tree"});
  EXPECT_TRUE(store_.DeleteItems(items));
  Registry reg;
  ASSERT_TRUE(reg.SelectRoot(RegRoot::LocalMachine));
  EXPECT_FALSE(reg.KeyExists(std::string(kBase) + "\\Tree"));
  ASSERT_TRUE(reg.OpenKey(std::string(kBase) + "\\Sub", false));
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"Two"}));

  zymtest::SetLines(items, {"b,Sub\\Two"});  // the last value: the key goes too
  EXPECT_TRUE(store_.DeleteItems(items));
  EXPECT_FALSE(reg.KeyExists(std::string(kBase) + "\\Sub"));
  // The base key stays, as it still holds Keep.
  EXPECT_TRUE(reg.KeyExists(kBase));
  EXPECT_EQ(store_.Components().Count(), 0);  // the items stood in for this call only
}

TEST_F(WregRegistry, ListsKeyAndValueNames) {
  Key(std::string(kBase) + "\\Alpha")->WriteInteger("a1", 1);
  Key(std::string(kBase) + "\\Alpha")->WriteInteger("a2", 1);
  Key(std::string(kBase) + "\\Beta\\Inner")->WriteInteger("b1", 1);
  TStringList items;
  // With an empty list the base key's direct subkeys are listed and replace the list's lines;
  // Inner, one level down, is absent.
  EXPECT_TRUE(store_.ListKeyNames(items));
  EXPECT_EQ(items.Text(), "Alpha\r\nBeta\r\n");

  zymtest::SetLines(items, {"x,Beta\\", "x,Alpha\\"});  // only the first line counts
  EXPECT_TRUE(store_.ListKeyNames(items));
  EXPECT_EQ(items.Text(), "Inner\r\n");

  zymtest::SetLines(items, {"x,Alpha\\", "; comment", "x,Beta\\Inner\\"});  // every line counts
  EXPECT_TRUE(store_.ListValueNames(items));
  // The value names of each listed key are appended in line order, with the comment line skipped.
  EXPECT_EQ(items.Text(), "a1\r\na2\r\nb1\r\n");
}

}  // namespace
}  // namespace zym

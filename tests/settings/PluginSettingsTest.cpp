/*
 * Tests the plug-in settings calls ProcessSettings, SaveSettings and LoadSettings against a
 * stand-alone struct that carries a module's settings fields. A handler that answers every value
 * with "v" records whether the module's busy flag was raised while items were processed. A save
 * then a load goes through the registry when no INI file is given. Listing value names, an unknown
 * mode and a missing value list are also checked. The last test makes the INI file unwritable and
 * expects the busy flag to be down once the error has been thrown.
 */
#include "config/zymPluginSettings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "WregFixture.h"
#include "common/zymParamLst.h"
#include "platform/FileLock.h"

namespace zym {
namespace {

// The settings fields of a plug-in module.
struct FakeModule {
  uint8_t ModuleRegistryRoot1 = rrHKEY_LOCAL_MACHINE;
  uint8_t ModuleRegistryRoot2 = rrHKEY_CURRENT_USER;
  // Taken from the running test's name, so the fixture's TearDown deletes this same key under both
  // roots.
  std::string ModuleRegistryPath = zymtest::KeyOfThisTest();
  std::string INISectionPrefix;
  std::string INIFile;
  // The test expects it to be true while items are processed and false again once the call
  // returns.
  std::atomic<bool> SettingsBusy{false};
};

// Ignores every value written, hands back "v" for every value read, and marks each item as
// required with a string type.
class BusyWatcher : public TWregHandler {
 public:
  explicit BusyWatcher(FakeModule& m) : module(m) {}
  void SetValue(TObject*, const std::string&, int, const Variant&) override {}
  void GetValue(TObject*, const std::string&, int, Variant& value) override { value = Variant::FromAnsi("v"); }
  void BeforeProcessItem(TObject*, const std::string&, int, bool& require, bool&, TTypeKind& type) override {
    // Sampled as each item starts, so true here proves the flag was already set while the store
    // was at work.
    busySeen = module.SettingsBusy;
    require = true;
    type = tkLString;
  }
  FakeModule& module;
  bool busySeen = false;
};

class PluginSettings : public zymtest::WregFixture {};

TEST_F(PluginSettings, OneStoreOperationOverTheModulesPlace) {
  FakeModule module;
  module.INISectionPrefix = "DNP";
  TStringList items;
  zymtest::SetLines(items, {"Virtual,Name"});
  BusyWatcher handler(module);
  TzymParamsList none;

  // The module has no INI file of its own, so the path passed here is used; its section is the
  // prefix followed by ".Common".
  EXPECT_TRUE(ProcessSettings(module, smSave, &items, &handler, IniPath(), TWregRoot()));
  EXPECT_TRUE(handler.busySeen);
  EXPECT_FALSE(module.SettingsBusy);
  EXPECT_EQ(Ini()->ReadString("DNP.Common", "Name", ""), "v");  // the INI file given for this call

  TzymParamsList values;
  values.Add("Left", Variant::FromInt32(4));
  zymtest::SetLines(items, {"Left,Left"});
  EXPECT_TRUE(SaveSettings(module, &items, &values));
  // Clears Left so that only the load below can bring 4 back.
  values.SetValue("Left", Variant(), false);
  EXPECT_TRUE(LoadSettings(module, &items, &values));
  EXPECT_EQ(values.GetValue("Left").ToAnsi(), "4");
  EXPECT_EQ(Key(kBase)->ReadString("Left"), "4");  // no INI file: the registry

  // Replaces the item lines with the bare value names, hence one "Left" line.
  EXPECT_TRUE(ProcessSettings(module, smListValueNames, &items, nullptr, "", TWregRoot()));
  EXPECT_EQ(items.Text(), "Left\r\n");
  // 5 is not a known mode, so the call fails.
  EXPECT_FALSE(ProcessSettings(module, 5, &items, nullptr, "", TWregRoot()));
  // Without an item list nothing can be processed, and the call fails.
  EXPECT_FALSE(ProcessSettings(module, smLoad, nullptr, nullptr, "", &values));
}

TEST_F(PluginSettings, BusyIsClearedBeforeAStoreErrorReachesTheCaller) {
  FakeModule module;
  module.INIFile = IniPath();
  // A folder where the INI file should be makes the save throw.
  std::filesystem::create_directory(IniPath());
  TStringList items;
  zymtest::SetLines(items, {"Left,Left"});
  TzymParamsList values;
  EXPECT_THROW(SaveSettings(module, &items, &values), EFileError);
  EXPECT_FALSE(module.SettingsBusy);
}

}  // namespace
}  // namespace zym

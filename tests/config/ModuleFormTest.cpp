// The DNP3 module's own form resource, as the module reads it.
#include <gtest/gtest.h>

#include "config/zymStrHolder.h"
#include "classes/DataModule.h"
#include "classes/Resources.h"

namespace zym {
namespace {

// Stands in for the module: it owns the holder before the form is read and
// publishes the creation handler the form names.
class TModuleFormProbe : public TDataModule {
 public:
  TModuleFormProbe() : TDataModule(nullptr), Properties(new TzymStrHolder(this)) {
    Properties->SetName("Properties");
    ReadFormResource("TAPLUGIN");
    DoCreate();
  }
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info = [] {
      TClassInfo c("TModuleFormProbe", &TDataModule::StaticClassInfo());
      c.AddMethod("zymPluginCreate", [](TObject& self, TObject*) { ++static_cast<TModuleFormProbe&>(self).created; });
      return c;
    }();
    return info;
  }
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  TzymStrHolder* Properties;
  int created = 0;
};

TEST(ModuleForm, PropertiesHolderCarriesTheItemList) {
  ASSERT_TRUE(FindResource("taplugin").has_value());
  TModuleFormProbe module;
  const std::vector<std::string> expected = {
      "", "Left,Left", "Top,Top", "Height,Height", "Width,Width", ";---short---",
      "lblParams.Caption,Parser config", "OpenDialog.FileName,Open files dir",
      "SaveDialog.FileName,Save files dir", "spMinInt.Value,Min interval", "",
      "spLocalAddress.Value,Local address", "spRemoteAddress.Value,Remote address",
      "spCPURack.Value,CPU rack", "spCPUSlot.Value,CPU slot", "", "comboProto.ItemIndex,Proto", ""};
  std::vector<std::string> lines;
  for (int i = 0; i < module.Properties->Strings().Count(); ++i) lines.push_back(module.Properties->Strings()[i]);
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(module.Properties->Tag(), 9999);
  EXPECT_EQ(module.Properties->StreamVersion(), 2);
  EXPECT_EQ(module.Properties->KeyString(), "");
  EXPECT_EQ(module.ComponentCount(), 1);
  EXPECT_EQ(module.Name(), "aPlugin");
  EXPECT_EQ(module.created, 1);  // OnCreate bound to zymPluginCreate by name
}

}  // namespace
}  // namespace zym

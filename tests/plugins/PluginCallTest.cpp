// Raw list objects in a call record: converted to interfaces while a call
// runs and given back afterwards, whatever the call did meanwhile. And the
// module found by name, as stored forms refer to it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/zymParamLst.h"
#include "classes/ClassRegistry.h"
#include "plugins/zymPluginCall.h"
#include "plugins/zymPluginModule.h"
#include "plugins/zymPluginParams.h"
#include "tests/support/Environment.h"
#include "tests/support/TempFolder.h"

namespace zym {
namespace {

struct RawCall {
  TzymParamsList params, data, result;
  TPluginCallRec rec{};
  RawCall() {
    rec.StructSize = sizeof rec;
    rec.CallFlags = 0x03;
    rec.Params = &params;
    params.Add("COMMAND", Variant::FromAnsi("LOAD"));
    params.Add("RESULT", Variant());
    data.Add("TEXT", Variant::FromAnsi("in"));
    rec.Data.Kind = dkList;
    rec.Data.Ptr = reinterpret_cast<uintptr_t>(&data);
    rec.Result.Kind = dkListObject;
    rec.Result.Ptr = reinterpret_cast<uintptr_t>(&result);
  }
};

TEST(PluginCall, RawListsAreReadThroughInterfacesAndGivenBack) {
  RawCall c;
  {
    TPluginCall call(&c.rec);
    EXPECT_TRUE(call.ParamsWrapped());
    EXPECT_NE(+c.rec.Params, static_cast<void*>(&c.params));
    EXPECT_EQ(c.rec.CallFlags, 0x03);  // no interface came in
    EXPECT_EQ(ReadTextParam(&c.rec, "COMMAND"), "LOAD");
    WriteResult(&c.rec, Variant::FromInt32(5));
    EXPECT_EQ(c.rec.Data.Kind, dkListIntf);
    TIntfRef<IzymParamsListA> data = BlockListIntf(c.rec.Data);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->lpVtbl->GetCount(data.Get()), 1);
    c.rec.Result.Ptr = 77;  // set by the call: kept
  }
  EXPECT_EQ(+c.rec.Params, static_cast<void*>(&c.params));
  EXPECT_EQ(c.rec.CallFlags, 0x03);
  EXPECT_EQ(c.params.GetValue("RESULT").ToInt32(), 5);
  EXPECT_EQ(c.rec.Data.Kind, dkList);
  EXPECT_EQ(+c.rec.Data.Ptr, reinterpret_cast<uintptr_t>(&c.data));
  EXPECT_EQ(c.rec.Result.Kind, dkListIntf);
  EXPECT_EQ(+c.rec.Result.Ptr, 77u);
}

TEST(PluginCall, InterfaceParamsAreMarkedWhileTheCallRuns) {
  TzymParamsList list;
  IzymParamsListA* intf = NewParamsListIntfA(&list, true);
  struct {
    IzymParamsListA* ref;
    uint8_t spare[24];
  } params{intf, {}};
  TPluginCallRec rec{};
  rec.Params = &params;
  {
    TPluginCall call(&rec);
    EXPECT_FALSE(call.ParamsWrapped());
    EXPECT_EQ(rec.CallFlags, ZYM_CALLFLAG_PARAMS_INTF);
    EXPECT_EQ(+rec.Params, static_cast<void*>(&params));
  }
  EXPECT_EQ(rec.CallFlags, 0);
  intf->lpVtbl->Release(intf);
}

}  // namespace
}  // namespace zym

namespace zym {
namespace {

TEST(FormsSupport, StoredFormsFindLiveModulesByName) {
  auto* module = new TzymPlugin(nullptr, nullptr);
  module->SetName("DnpModule");
  EXPECT_EQ(FindGlobalComponent("dnpmodule"), module);
  EXPECT_EQ(FindGlobalComponent("other"), nullptr);
  delete module;
  EXPECT_EQ(FindGlobalComponent("DnpModule"), nullptr);
}

}  // namespace
}  // namespace zym

namespace zym {
namespace {

// The module's own settings place decides where a pass goes: its INI file
// and section prefix here, and the busy flag is down again afterwards.
TEST(ModuleSettings, SaveAndLoadGoThroughTheModulesIniFile) {
  zymtest::TempFolder folder("module-settings");
  zymtest::ScopedEnv lockDir("ZYM_LOCK_DIR", folder.Path());
  TzymPlugin module(nullptr, nullptr);
  module.INIFile = folder.File("host.ini");
  module.INISectionPrefix = "DNP";
  TStringList items;
  items.Add("Left,Left");

  TzymParamsList values;
  values.Add("Left", Variant::FromInt32(4));
  EXPECT_TRUE(module.SaveSettings(&items, &values));
  EXPECT_FALSE(module.SettingsBusy);
  std::ifstream ini(module.INIFile);
  std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Left"), std::string::npos) << text;

  TzymParamsList loaded;
  loaded.Add("Left", Variant());
  EXPECT_TRUE(module.LoadSettings(&items, &loaded));
  EXPECT_EQ(loaded.GetValue("Left").ToAnsi(), "4");
  EXPECT_FALSE(module.ProcessSettings(smLoad, nullptr, nullptr, "", &loaded));
}

}  // namespace
}  // namespace zym

namespace zym {
namespace {

// A part of a module (as a communicator is) that names itself after the
// module's log title, locks the module and logs while it is destroyed.
class TClosingPart : public TComponent {
 public:
  TClosingPart(TzymPlugin& module, std::string& seenTitle)
      : TComponent(&module), module_(module), seenTitle_(seenTitle) {}
  ~TClosingPart() override {
    WriteGuard hold(module_.ModuleLock);
    seenTitle_ = module_.LogTitle.Get();
    module_.AddLog(lkInfo, "closed");
  }

 private:
  TzymPlugin& module_;
  std::string& seenTitle_;
};

TEST(ModuleLifetime, OwnedPartsAreDestroyedWhileTheModuleIsWhole) {
  const std::string title = "A module title too long to be kept inside the text object";
  std::string seen;
  auto* module = new TzymPlugin(nullptr, nullptr);
  module->LogTitle = title;
  new TClosingPart(*module, seen);
  delete module;
  EXPECT_EQ(seen, title);
}

}  // namespace
}  // namespace zym

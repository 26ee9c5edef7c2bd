/*
 * Checks the option object TDataSourceCfg: its design-time defaults, and its published properties,
 * whose names use underscores where the form uses dots, in declaration order. It also covers
 * access through Variants, an Assign that copies nothing, and its class chain.
 */
#include <gtest/gtest.h>

#include "config/DataSourceCfg.h"
#include "classes/ClassRegistry.h"

namespace zym {
namespace {

TEST(OptionObject, DefaultsAreTheFormsDesignValues) {
  TDataSourceCfg cfg(nullptr);
  EXPECT_EQ(cfg.Left, 326);
  EXPECT_EQ(cfg.Top, 144);
  EXPECT_EQ(cfg.Height, 435);
  EXPECT_EQ(cfg.Width, 481);
  EXPECT_EQ(cfg.comboProto_ItemIndex, 2);
  EXPECT_EQ(cfg.spMinInt_Value, 0.0);
  EXPECT_EQ(cfg.spLocalAddress_Value, 1.0);
  EXPECT_EQ(cfg.lblParams_Caption, "");
}

TEST(OptionObject, FlatNamesResolveWithTheirKindsInDeclarationOrder) {
  TDataSourceCfg cfg(nullptr);
  struct Case {
    const char* flatName;
    TTypeKind kind;
  } expected[] = {
      {"Left", tkInteger},
      {"Top", tkInteger},
      {"Height", tkInteger},
      {"Width", tkInteger},
      {"lblParams_Caption", tkLString},
      {"OpenDialog_FileName", tkLString},
      {"SaveDialog_FileName", tkLString},
      {"spMinInt_Value", tkFloat},
      {"comboProto_ItemIndex", tkInteger},
      {"spLocalAddress_Value", tkFloat},
  };
  // Name and Tag are dropped so only the config's own properties remain. The comparison is by
  // index, so reordering the declarations breaks it.
  std::vector<const TPropInfo*> own;
  for (const TPropInfo* p : cfg.ClassType().Properties())
    if (p->Name() != "Name" && p->Name() != "Tag") own.push_back(p);
  ASSERT_EQ(own.size(), std::size(expected));
  for (size_t i = 0; i < own.size(); ++i) {
    EXPECT_EQ(own[i]->Name(), expected[i].flatName);
    EXPECT_EQ(own[i]->Kind(), expected[i].kind);
    EXPECT_TRUE(own[i]->Writable());
  }
  // own[4] is lblParams_Caption; lookup ignores case and returns that same TPropInfo object.
  EXPECT_EQ(cfg.FindProperty("LBLPARAMS_CAPTION"), own[4]);
  EXPECT_EQ(cfg.FindProperty("spRemoteAddress_Value"), nullptr);
}

TEST(OptionObject, ValuesGoThroughVariants) {
  TDataSourceCfg cfg(nullptr);
  cfg.FindProperty("spMinInt_Value")->SetValue(cfg, Variant::FromDouble(250));
  cfg.FindProperty("lblParams_Caption")->SetValue(cfg, Variant::FromAnsi("<MODBUSRTUQUERY/>"));
  cfg.FindProperty("Left")->SetValue(cfg, Variant::FromInt32(10));
  EXPECT_EQ(cfg.spMinInt_Value, 250.0);
  EXPECT_EQ(cfg.lblParams_Caption, "<MODBUSRTUQUERY/>");
  EXPECT_EQ(cfg.FindProperty("left")->GetValue(cfg).ToInt32(), 10);
}

TEST(OptionObject, AssigningAnOptionObjectCopiesNothing) {
  TDataSourceCfg source(nullptr), target(nullptr);
  source.Left = 1;
  source.lblParams_Caption = "x";
  // Assign neither throws nor changes the target, which keeps its defaults (Left 326, empty
  // caption). A plain TComponent also accepts the config as a source without throwing.
  EXPECT_NO_THROW(target.Assign(&source));
  EXPECT_EQ(target.Left, 326);
  EXPECT_EQ(target.lblParams_Caption, "");
  TComponent plain(nullptr);
  EXPECT_NO_THROW(plain.Assign(&source));
}

TEST(OptionObject, ClassChainIsKnownByName) {
  TDataSourceCfg cfg(nullptr);
  EXPECT_EQ(cfg.ClassName(), "TDataSourceCfg");
  EXPECT_TRUE(cfg.InheritsFrom(TProxyCodeCustomObject::StaticClassInfo()));
  EXPECT_EQ(GetClass("TProxyCodeObject"), &TProxyCodeObject::StaticClassInfo());
  // Casting to the ancestor class returns the same address.
  EXPECT_EQ(DynamicCast<TProxyCodeCustomObject>(&cfg), &cfg);
}

}  // namespace
}  // namespace zym

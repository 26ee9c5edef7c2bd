// The DNP3 module's texts: translated when the module is made, from the
// language file beside its library, and used by the memory type list.
#include <gtest/gtest.h>

#include "common/zymParamLst.h"
#include "localisation/TWtranslator.h"
#include "module/aPlugin.h"
#include "plugins/zymPluginCall.h"
#include "tests/localisation/ModuleFolder.h"

namespace zym {
namespace {

using DnpModuleTexts = test::ModuleFolder;

std::string MemoryTypeList(TaPlugin& module) {
  TzymParamsList params;
  params.Add("EVENT-TYPE", Variant::FromAnsi("GetMemoryTypeList"));
  params.Add("RESULT", Variant());
  TPluginCallRec rec{};
  rec.StructSize = sizeof rec;
  rec.Params = &params;
  {
    TPluginCall call(&rec);
    EXPECT_EQ(module.ExecuteCommand("EVENT", &rec), 0);
  }
  return params.GetValue("RESULT").ToAnsi();
}

TEST_F(DnpModuleTexts, ATranslatedCountersChangesTheMemoryTypeList) {
  auto module = Module<TaPlugin>(
      "[Languages]\n$DE = Deutsch\nDefault = DE\n\n"
      "EN:>Counters\nDE:>Z\xE4hler\n\n"
      "EN:>Invalid CRC (%.2x,%.2x)\nDE:>CRC %s falsch\n\n");
  EXPECT_EQ(module->Language, "DE");
  EXPECT_TRUE(module->Texts().Translated());
  const std::string list = MemoryTypeList(*module);
  EXPECT_NE(list.find("||Z\xE4hler (32-bit)==1401||"), std::string::npos) << list.substr(0, 200);
  EXPECT_EQ(list.find("Counters"), std::string::npos);
  // A translated format that asks for other arguments is not used.
  EXPECT_STREQ(module->Texts().FormatText(TTextId::InvalidCrc), "Invalid CRC (%.2x,%.2x)");
  EXPECT_NE(module->GetModuleParameter("TranslatorComponentProperties").ToAnsi().find("Filter\r\n"),
            std::string::npos);
}

TEST_F(DnpModuleTexts, WithoutALanguageFileTheModuleStaysEnglish) {
  auto module = Module<TaPlugin>("");
  EXPECT_EQ(module->Language, "EN");
  EXPECT_EQ(module->Translator->LanguageFile(), "");
  EXPECT_FALSE(module->Texts().Translated());
  EXPECT_TRUE(MemoryTypeList(*module).starts_with("Discrete Inputs==0101||"));
  EXPECT_EQ(module->Texts().Text(TTextId::Counters), "Counters");
}

}  // namespace
}  // namespace zym

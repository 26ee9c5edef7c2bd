// The module's language setup: its own language file beside the library
// decides the language; the host's LANGUAGE only asks for the same again.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "common/zymParamLst.h"
#include "localisation/TWtranslator.h"
#include "platform/Modules.h"
#include "plugins/zymModuleLanguage.h"
#include "plugins/zymPluginCall.h"
#include "plugins/zymPluginModule.h"
#include "tests/localisation/ModuleFolder.h"
#include "tests/localisation/TranslFixtures.h"

namespace zym {
namespace {

// The cases show that ModuleLanguageFile replaces the library's last extension with ".lng", so
// "libx.so.1" gives "libx.so.lng". A name without an extension just gets ".lng" appended. The
// folder is used as given, with either kind of separator.
TEST(ModuleLanguage, FilesBesideTheHostAndTheLibrary) {
  struct Case {
    const char* path;
    const char* name;
    const char* file;
  } cases[] = {
      {"/opt/plugins/", "dnp3.so", "/opt/plugins/dnp3.lng"},
      {"C:\\Host\\", "dnp3.dll", "C:\\Host\\dnp3.lng"},
      {"/lib/", "libx.so.1", "/lib/libx.so.lng"},
      {"/lib/", "plain", "/lib/plain.lng"},
  };
  for (const Case& c : cases) EXPECT_EQ(ModuleLanguageFile(c.path, c.name), c.file);
  // The host's plugins.lng comes first and the module's file second, joined by "|". When several
  // files are read, later entries win, so the module's entries are the ones kept.
  EXPECT_EQ(ModuleLanguageFiles("/usr/bin/", "/lib/dnp3.lng"), "/usr/bin/plugins.lng|/lib/dnp3.lng");
  // The result keeps the trailing separator, so a file name can be appended directly. A bare name
  // gives "".
  EXPECT_EQ(FolderOf("/usr/bin/host"), "/usr/bin/");
  EXPECT_EQ(FolderOf("host"), "");
}

// A call record whose parameters are a raw list, read through interfaces
// while the call is in force.
struct HostCall {
  TzymParamsList params;
  TPluginCallRec rec{};
  // RESULT is always present. LANGUAGE is added only when a language is given, so nullptr models a
  // host call without one.
  explicit HostCall(const char* language) {
    rec.StructSize = sizeof rec;
    rec.Params = &params;
    params.Add("RESULT", Variant());
    if (language) params.Add("LANGUAGE", Variant::FromAnsi(language));
  }
};

using ModuleLanguageTest = test::ModuleFolder;

// Declares DE as the default but translates only one message. The creation test expects the other
// messages to stay English.
const char kGermanModule[] =
    "[Languages]\n$EN = English\n$DE = Deutsch\nDefault = DE\n\n"
    "EN:>No data for processing\nDE:>Keine Daten\n\n";

// Without a file, Language stays "EN" and TranslateModule leaves the messages alone. The property
// list is the translator's defaults followed by the module's own message names.
TEST_F(ModuleLanguageTest, WithoutALanguageFileNothingIsTranslated) {
  auto module = Module<TzymPlugin>("");
  EXPECT_EQ(module->ModuleName, kLibraryName);
  EXPECT_EQ(module->Translator->LanguageFile(), "");
  EXPECT_EQ(module->Language, "EN");
  EXPECT_FALSE(module->Translated);
  module->TranslateModule();
  EXPECT_EQ(module->MsgNoData, "No data for processing");
  EXPECT_EQ(module->Language, "EN");
  EXPECT_EQ(module->GetModuleParameter("TranslatorComponentProperties").ToAnsi(),
            "CAPTION\r\nHINT\r\nTEXT\r\nTITLE\r\nCAPTIONS\r\nMsgNoData\r\nMsgWriteComplete\r\nMsgWriteCompleteError\r\n");
}

// The module's file alone sets "DE" and translates the messages when the module is made, before
// any host call.
TEST_F(ModuleLanguageTest, TheModulesOwnFileChoosesTheLanguageAndTranslatesAtCreation) {
  auto module = Module<TzymPlugin>(kGermanModule);
  EXPECT_EQ(module->Translator->LanguageFile(),
            FolderOf(GetModuleFileName(nullptr)) + "plugins.lng|" + FolderOf(GetModuleFileName(handle)) +
                "dnp3test.lng");
  EXPECT_EQ(module->Language, "DE");
  EXPECT_TRUE(module->Translated);
  EXPECT_EQ(module->MsgNoData, "Keine Daten");
  EXPECT_EQ(module->MsgWriteComplete, "Data have been processed successfully");
}

TEST_F(ModuleLanguageTest, HostLanguageEqualToTheModulesRetranslatesAndTellsTheModule) {
  auto module = Module<TzymPlugin>(kGermanModule);
  int changed = 0;
  module->OnLanguageChanged = [&](TzymPlugin&) { ++changed; };
  struct Case {
    const char* language;
    int calls;
  } cases[] = {{nullptr, 0}, {"FR", 0}, {"de", 0}, {"DE", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language ? c.language : "absent");
    HostCall call(c.language);
    TPluginCall wrap(&call.rec);
    changed = 0;
    // Reset to English before each call, so that a retranslation shows as "Keine Daten" again.
    module->MsgNoData = "No data for processing";
    module->ApplyHostLanguage(&call.rec);
    EXPECT_EQ(changed, c.calls);
    EXPECT_EQ(module->Language, "DE");
    EXPECT_EQ(module->MsgNoData, c.calls ? "Keine Daten" : "No data for processing");
  }
}

TEST_F(ModuleLanguageTest, AFailingLanguageHookIsLogged) {
  auto module = Module<TzymPlugin>(kGermanModule);
  // The hook's exception must be caught inside ApplyHostLanguage and written to the log with the
  // {TRANSL} tag instead of escaping the call.
  module->OnLanguageChanged = [](TzymPlugin&) { throw std::runtime_error("hook failed"); };
  HostCall call("DE");
  TPluginCall wrap(&call.rec);
  module->ApplyHostLanguage(&call.rec);
  EXPECT_NE(module->LogLines.Text().find("{TRANSL} hook failed"), std::string::npos) << module->LogLines.Text();
  EXPECT_EQ(module->Language, "DE");
}

TEST_F(ModuleLanguageTest, LoadAppliesTheHostLanguage) {
  auto module = Module<TzymPlugin>(kGermanModule);
  int changed = 0;
  module->OnLanguageChanged = [&](TzymPlugin&) { ++changed; };
  HostCall call("DE");
  call.params.Add("COMMAND", Variant::FromAnsi("LOAD"));
  TPluginCall wrap(&call.rec);
  // LOAD with LANGUAGE "DE" must reach the same language handling, which the single hook call
  // shows.
  EXPECT_EQ(module->ExecuteCommand("LOAD", &call.rec), 0);
  EXPECT_EQ(changed, 1);
}

TEST_F(ModuleLanguageTest, ComponentPropertiesCanBeAddedByTheHost) {
  auto module = Module<TzymPlugin>("");
  // The host's value is split at ";" and "|", trimmed, and empty parts are dropped. "caption" is
  // already listed, ignoring case, so only Filter and Items are appended after the module's names.
  EXPECT_TRUE(module->SetModuleParameter("TranslatorComponentProperties", Variant::FromAnsi("Filter; Items|caption||")));
  EXPECT_TRUE(module->GetModuleParameter("TranslatorComponentProperties").ToAnsi().ends_with(
      "MsgWriteCompleteError\r\nFilter\r\nItems\r\n"));
}

TEST_F(ModuleLanguageTest, ComponentsAreTranslatedIntoTheModulesLanguage) {
  auto module = Module<TzymPlugin>(kGermanModule);
  test::TWidget w(nullptr);
  w.Caption = "No data for processing";
  module->TranslateComponent(&w);
  EXPECT_EQ(w.Caption, "Keine Daten");
  // An empty Language is replaced with "NONE" when a component is translated.
  module->Language = "";
  module->TranslateComponent(&w);
  EXPECT_EQ(module->Language, "NONE");
}

// The options call applies the host language without the command lock, so
// it may meet a LOAD and the host's parameter calls on other threads.
TEST_F(ModuleLanguageTest, HostLanguageFromSeveralThreadsAtOnce) {
  auto module = Module<TzymPlugin>(kGermanModule);
  std::atomic<int> changed{0};
  module->OnLanguageChanged = [&](TzymPlugin&) { ++changed; };
  std::vector<std::thread> threads;
  // Threads 0 and 1 each apply "DE" 50 times, while thread 2 sets and reads the property list
  // alongside them.
  for (int n = 0; n < 3; ++n) {
    threads.emplace_back([&, n] {
      for (int i = 0; i < 50; ++i) {
        HostCall call("DE");
        TPluginCall wrap(&call.rec);
        if (n == 2) {
          module->SetModuleParameter("TranslatorComponentProperties", Variant::FromAnsi("Filter"));
          module->GetModuleParameter("TranslatorComponentProperties");
        } else {
          module->ApplyHostLanguage(&call.rec);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // 100 hook calls, two threads times 50, show that no concurrent application was lost.
  EXPECT_EQ(changed, 100);
  EXPECT_EQ(module->MsgNoData, "Keine Daten");
}

}  // namespace
}  // namespace zym

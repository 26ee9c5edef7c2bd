// Collected texts: what each mode gathers and the skeleton file written
// when the translator is destroyed.
#include <gtest/gtest.h>

#include "common/zymTimerEx.h"
#include "localisation/TWtranslator.h"
#include "tests/localisation/TranslFixtures.h"
#include "tests/runtime/FakeTick.h"

namespace zym {
namespace {

using test::LanguageFolder;
using test::TWidget;

// Entries are EN:>/DE:> pairs separated by blank lines. Save and Help match widget texts, the
// latter through the hint "&Help", while Unused matches none.
const char kEntries[] = "EN:>Save\nDE:>Speichern\n\nEN:>Help\nDE:>Hilfe\n\nEN:>Unused\nDE:>Unbenutzt\n\n";

std::string Header(const std::string& source, const std::string& target) {
  // Every written file starts with this header: source language as #1 and target as #2, marked as
  // the default.
  return "[Languages]\r\n$" + source + " = #1\r\n$" + target + " = #2 (Default)\r\nDefault = " + target + "\r\n\r\n";
}

// Translates a small tree once under the given directives; the translator
// is gone (and has written its file) on return.
void TranslateOnce(const LanguageFolder& folder, const std::string& directives) {
  // Directives go on lines of their own before the entries.
  folder.Write("app.lng", directives + "\n" + kEntries);
  TWtransl t(nullptr);
  t.SetLanguageFile(folder.Path("app.lng"));
  TWidget root(nullptr, "Root");
  root.Caption = "Save";
  auto* button = new TWidget(&root, "Button");
  button->Caption = "Apply";
  button->Hint = u"&Help";
  button->Text = "Line1\r\nLine2";
  (new TWidget(&root, "Numbers"))->Caption = "12:30 - 100%";
  ASSERT_TRUE(t.Translate("DE", &root, nullptr, "EN"));
}

TEST(CollectTest, UntranslatedTextsGoIntoANewFileWithItsHeader) {
  LanguageFolder folder;
  TranslateOnce(folder, "//saveuntr");
  EXPECT_EQ(folder.Read("app.lng.new"),
            Header("EN", "DE") + "EN:>Apply\r\nDE:>\r\n\r\nEN:>Line1%0D%0ALine2\r\nDE:>\r\n\r\n\r\n");
}

TEST(CollectTest, WithPathsEachTextNamesItsObject) {
  LanguageFolder folder;
  TranslateOnce(folder, "//saveuntrobj");
  // With paths, each key is prefixed by its object chain and property name.
  EXPECT_EQ(folder.Read("app.lng.new"), Header("EN", "DE") +
                                            "EN:>[TWidget]Root -> [TWidget]Button.Caption=Apply\r\nDE:>\r\n\r\n"
                                            "EN:>[TWidget]Root -> [TWidget]Button.Text=Line1%0D%0ALine2\r\nDE:>\r\n\r\n"
                                            "\r\n");
}

TEST(CollectTest, UnusedEntriesAreTheKeysNoTextMatched) {
  LanguageFolder folder;
  TranslateOnce(folder, "//saveunused");
  EXPECT_EQ(folder.Read("app.lng.unused"), Header("EN", "DE") + "EN:>Unused\r\nDE:>\r\n\r\n\r\n");
}

TEST(CollectTest, OutputModesNumberRewriteOrAppend) {
  LanguageFolder folder;
  TranslateOnce(folder, "//saveuntr");
  TranslateOnce(folder, "//saveuntr\n//filenew");
  TranslateOnce(folder, "//saveuntr");
  EXPECT_FALSE(folder.Read("app.lng.new").empty());
  // Three runs into one folder leave app.lng.new, app.lng.1.new and app.lng.2.new with equal
  // contents, so no run overwrote an earlier file.
  EXPECT_EQ(folder.Read("app.lng.1.new"), folder.Read("app.lng.new"));
  EXPECT_EQ(folder.Read("app.lng.2.new"), folder.Read("app.lng.new"));

  LanguageFolder other;
  other.Write("app.lng.new", "old\r\n");
  TranslateOnce(other, "//fileappend\n//saveuntr");
  // //fileappend adds the texts after the existing content with no header, and //filerewrite then
  // replaces the whole file with the headed version.
  EXPECT_EQ(other.Read("app.lng.new"), "old\r\nEN:>Apply\r\nDE:>\r\n\r\nEN:>Line1%0D%0ALine2\r\nDE:>\r\n\r\n\r\n");
  TranslateOnce(other, "//filerewrite\n//saveuntr");
  EXPECT_EQ(other.Read("app.lng.new"), folder.Read("app.lng.new"));
}

TEST(CollectTest, NothingIsWrittenWithoutAModeOrWithoutTexts) {
  LanguageFolder folder;
  TranslateOnce(folder, "//saveall");
  TranslateOnce(folder, "");
  // Neither //saveall alone nor an empty directive line produces a .new or a .unused file.
  EXPECT_FALSE(std::filesystem::exists(folder.Path("app.lng.new")));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("app.lng.unused")));
}

TEST(CollectTest, ReloadedTablesDoNotBringUsedEntriesBack) {
  test::FakeTick tick;
  ProcessMessages();
  LanguageFolder folder;
  folder.Write("app.lng", std::string("//saveunused\n") + kEntries);
  {
    TWtransl t(nullptr);
    t.SetLanguageFile(folder.Path("app.lng"));
    std::u16string text = u"Save";
    ASSERT_TRUE(t.Translate("DE", nullptr, &text, "EN"));
    // The fake tick passes the release delay and ProcessMessages runs the timer, so the tables are
    // unloaded before the second Translate reloads them.
    tick.Advance(TWtransl::kReleaseDelayMs);
    ProcessMessages();
    ASSERT_FALSE(t.TablesLoaded());
    text = u"Help";
    ASSERT_TRUE(t.Translate("DE", nullptr, &text, "EN"));
    // The reload must not bring back Save as unused, so only Unused remains collected.
    EXPECT_EQ(t.CollectedTexts(), (std::set<std::string>{"Unused"}));
  }
  EXPECT_EQ(folder.Read("app.lng.unused"), Header("EN", "DE") + "EN:>Unused\r\nDE:>\r\n\r\n\r\n");
}

TEST(CollectTest, ACollectionModeRunsTranslationEvenWithoutEntries) {
  LanguageFolder folder;
  folder.Write("app.lng", "//saveuntr\n\n");
  TWidget w(nullptr, "W");
  w.Caption = "Apply";
  {
    TWtransl t(nullptr);
    t.SetLanguageFile(folder.Path("app.lng"));
    EXPECT_TRUE(t.Translate("DE", &w, nullptr, "EN"));
    // No entries are loaded, yet Translate returns true and collects Apply because //saveuntr is
    // set.
    EXPECT_EQ(t.LoadedCount(), 0);
  }
  EXPECT_EQ(folder.Read("app.lng.new"), Header("EN", "DE") + "EN:>Apply\r\nDE:>\r\n\r\n\r\n");
}

}  // namespace
}  // namespace zym

// The translator over component trees: which components and properties it
// translates, its events, the language files it reads and when.
#include <gtest/gtest.h>

#include <vector>

#include "common/zymTimerEx.h"
#include "localisation/TWtranslator.h"
#include "platform/AnsiText.h"
#include "platform/CodePage.h"
#include "tests/localisation/TranslFixtures.h"
#include "tests/runtime/FakeTick.h"

namespace zym {
namespace {

using test::LanguageFolder;
using test::TWidget;

// Declares EN and DE, with DE as the default. It holds eight entries, the number LoadedCount gives
// after loading. "Open" translates to a text with an accelerator mark.
const char kGerman[] =
    "[Languages]\n$EN = English\n$DE = Deutsch\nDefault = DE\n\n"
    "EN:>Save\nDE:>Speichern\n\n"
    "EN:>Open\nDE:>&Oeffnen\n\n"
    "EN:>Apply\nDE:>Anwenden\n\n"
    "EN:>Help\nDE:>Hilfe\n\n"
    "EN:>Tip\nDE:>Hinweis\n\n"
    "EN:>Line\nDE:>Zeile\n\n"
    "EN:>Column\nDE:>Spalte\n\n"
    "EN:>Unused\nDE:>Unbenutzt\n\n";

class TranslatorTest : public ::testing::Test {
 protected:
  // A translator over one language file; extra text goes before the entries.
  TWtransl& Translator(const std::string& head = "", const std::string& entries = kGerman) {
    // Rewrites app.lng on every call and sets EN as the current language, which becomes the source
    // when Translate gets none.
    file = folder.Write("app.lng", head + entries);
    translator = std::make_unique<TWtransl>(nullptr);
    translator->SetLanguageFile(file);
    translator->SetCurrentLanguage("EN");
    return *translator;
  }

  LanguageFolder folder;
  std::string file;
  std::unique_ptr<TWtransl> translator;
};

TEST_F(TranslatorTest, TranslatesTheTranslatablePropertiesOfEveryKind) {
  TWtransl& t = Translator();
  TWidget root(nullptr, "Root");
  auto* w = new TWidget(&root, "Button");
  w->Caption = "&Open";
  w->Hint = u"SAVE";
  w->Text = "Unknown";
  w->Value = Variant::FromAnsi("Save");
  w->Items.Add("Line");
  w->Items.Add("Other");
  w->Lines.Add(u"Line");
  static_cast<test::TColumn*>(w->Columns.Add())->Caption = "Column";
  // Value, Items, Lines and Columns are not among the default names (CAPTION, HINT, TEXT, TITLE,
  // CAPTIONS), so they must be added before the walk looks at them.
  t.AddComponentProperty("Value");
  t.AddComponentProperty("Items");
  t.AddComponentProperty("Lines");
  t.AddComponentProperty("Columns");
  int itemsChanges = 0;
  w->Items.OnChange = TNotifyEvent([&](TObject*) { ++itemsChanges; });

  EXPECT_TRUE(t.Translate("DE", &root, nullptr));
  EXPECT_EQ(w->Caption, "&Oeffnen");
  // "SAVE" has no exact key and is found through the case-folded table.
  EXPECT_EQ(w->Hint, u"Speichern");
  // "Unknown" has no entry and stays as it was.
  EXPECT_EQ(w->Text, "Unknown");
  EXPECT_EQ(w->Value.ToAnsi(), "Speichern");
  EXPECT_EQ(w->Items.Text(), "Zeile\r\nOther\r\n");
  EXPECT_EQ(itemsChanges, 1);  // one batch
  EXPECT_EQ(w->Lines.Strings(0), u"Zeile");
  EXPECT_EQ(static_cast<test::TColumn*>(w->Columns.Items(0))->Caption, "Spalte");
  // Eight is the number of entries in kGerman, so the whole file was loaded.
  EXPECT_EQ(t.LoadedCount(), 8);
  EXPECT_EQ(t.LastSource(), "EN");
  EXPECT_EQ(t.LastTarget(), "DE");
}

TEST_F(TranslatorTest, TagsAndNamesDecideWhatTheWalkTouches) {
  TWtransl& t = Translator();
  TWidget root(nullptr, "Root");
  root.Caption = "Save";
  struct Node {
    const char* name;
    int32_t tag;
    bool captionTranslated, hintTranslated, childTranslated;
  };
  // The rows show tag 9999 and a "__" name skipping a component and all it owns. Tag 9998 skips
  // only the component itself. Tag 9997 skips its properties but translates what it owns. A single
  // "_" translates the component but not its children. From 10000 the low bits drop Caption (2)
  // and Hint too (3); 10047 drops both, and 10048 translates everything again.
  const Node nodes[] = {
      {"Plain", 0, true, true, true},
      {"Skipped", 9999, false, false, false},
      {"__Hidden", 0, false, false, false},
      {"NotItself", 9998, false, false, true},
      {"CustomOnly", 9997, false, false, true},
      {"_Shallow", 0, true, true, false},
      {"NoCaption", 10000 + 2, false, true, true},
      {"NoHintNoCaption", 10000 + 3, false, false, true},
      {"AllFlags", 10047, false, false, true},
      {"PastFlags", 10048, true, true, true},
  };
  // Each widget owns one child captioned "Save", so each row can check its children as well.
  for (const Node& n : nodes) {
    auto* w = new TWidget(&root, n.name, n.tag);
    w->Caption = "Save";
    w->Hint = u"Save";
    (new TWidget(w, "Child"))->Caption = "Save";
  }
  std::vector<std::string> custom;
  // Records the name of each component this event fires for; the checks below look for the 9997
  // one and the skipped ones.
  t.OnCustomTranslate = [&](TWtransl&, TObject* comp, TWtranslLanguagesList* lng) {
    EXPECT_NE(lng, nullptr);
    custom.push_back(static_cast<TComponent*>(comp)->Name());
  };

  ASSERT_TRUE(t.Translate("DE", &root, nullptr));
  EXPECT_EQ(root.Caption, "Speichern");
  for (int i = 0; i < root.ComponentCount(); ++i) {
    const Node& n = nodes[i];
    SCOPED_TRACE(n.name);
    auto* w = static_cast<TWidget*>(root.Components(i));
    auto* child = static_cast<TWidget*>(w->Components(0));
    EXPECT_EQ(w->Caption == "Speichern", n.captionTranslated);
    EXPECT_EQ(w->Hint == u"Speichern", n.hintTranslated);
    EXPECT_EQ(child->Caption == "Speichern", n.childTranslated);
  }
  // Fired for every component translated, and alone for tag 9997.
  EXPECT_NE(std::find(custom.begin(), custom.end(), "CustomOnly"), custom.end());
  EXPECT_EQ(std::find(custom.begin(), custom.end(), "NotItself"), custom.end());
  EXPECT_EQ(std::find(custom.begin(), custom.end(), "Skipped"), custom.end());
}

TEST_F(TranslatorTest, ATargetWithTag9998IsNotTranslatedButWhatItOwnsIs) {
  TWtransl& t = Translator();
  TWidget root(nullptr, "Root", 9998);
  root.Caption = "Save";
  auto* child = new TWidget(&root, "Child");
  child->Caption = "Save";
  ASSERT_TRUE(t.Translate("DE", &root, nullptr));
  EXPECT_EQ(root.Caption, "Save");
  EXPECT_EQ(child->Caption, "Speichern");
}

TEST_F(TranslatorTest, EventsSeeEveryStepAndCanVetoOrKeepTexts) {
  TWtransl& t = Translator();
  TWidget root(nullptr, "Root");
  auto* vetoed = new TWidget(&root, "Vetoed");
  auto* kept = new TWidget(&root, "Kept");
  root.Caption = vetoed->Caption = kept->Caption = "Save";
  // Title has no setter, so writing "Hilfe" fails. The Title step still appears in the calls and
  // the walk goes on.
  root.Title = "Help";  // read-only: its error leaves the other properties alone
  kept->Hint = u"Nothing";
  std::vector<std::string> calls;
  t.OnBeforeTranslate = [&](TWtransl&, TWtranslLanguagesList*) { calls.push_back("before"); };
  t.OnAfterTranslate = [&](TWtransl&, TWtranslLanguagesList*) { calls.push_back("after"); };
  // A vetoed component gets no property events at all; "Vetoed" is missing from the expected
  // calls.
  t.OnBeforeTranslateComponent = [&](TWtransl&, TObject* comp, TWtranslLanguagesList*, bool& allow) {
    allow = comp != vetoed;
  };
  t.OnPropertyTranslate = [&](TWtransl&, TObject* obj, const TPropInfo* prop, const std::u16string& old,
                              std::u16string& value, bool found, bool& doDefault) {
    ASSERT_NE(prop, nullptr);
    calls.push_back(static_cast<TComponent*>(obj)->Name() + "." + prop->Name() + ":" + WideToAnsi(old) + ">" +
                    WideToAnsi(value) + (found ? "" : "?"));
    // Clearing doDefault keeps the old text even when a translation was found, so Kept's Caption
    // stays "Save".
    if (obj == kept) doDefault = false;
  };
  t.OnCustomObjectPropertyTranslate = [&](TWtransl&, const std::string& prop, TObject* obj, TWtranslLanguagesList*) {
    calls.push_back(prop + ":" + obj->ClassName());
  };
  t.AddComponentProperty("Opaque");

  ASSERT_TRUE(t.Translate("DE", &root, nullptr));
  // Order: "before" first, then for each allowed component its Caption, Hint, Text and Title, with
  // old and new text and "?" where nothing was found. Then the opaque object goes to the
  // custom-object event, which is called because no rule knows it, and "after" comes last.
  const std::vector<std::string> expected = {
      "before",
      "Root.Caption:Save>Speichern", "Root.Hint:>?", "Root.Text:>?", "Root.Title:Help>Hilfe", "Opaque:TOpaque",
      "Kept.Caption:Save>Speichern", "Kept.Hint:Nothing>Nothing?", "Kept.Text:>?", "Kept.Title:>?",
      "Opaque:TOpaque",
      "after"};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(root.Caption, "Speichern");
  EXPECT_EQ(vetoed->Caption, "Save");
  EXPECT_EQ(kept->Caption, "Save");
}

TEST_F(TranslatorTest, ComponentPropertiesAreNamesComparedIgnoringCase) {
  TWtransl& t = Translator();
  // The defaults are stored in upper case. "caption" adds nothing because names are compared
  // ignoring case, while "Filter" keeps the case it was given.
  EXPECT_EQ(t.ComponentPropertiesText(), "CAPTION\r\nHINT\r\nTEXT\r\nTITLE\r\nCAPTIONS\r\n");
  t.AddComponentProperty("caption");
  t.AddComponentProperty("Filter");
  EXPECT_EQ(t.ComponentPropertiesText(), "CAPTION\r\nHINT\r\nTEXT\r\nTITLE\r\nCAPTIONS\r\nFilter\r\n");
  TStringList names;
  names.Add("Hint");
  // Replaces the whole list with a copy of names, so only Hint is translated and the later Add has
  // no effect.
  t.SetComponentProperties(names);
  names.Add("Caption");  // assigning copied the names
  TWidget w(nullptr);
  w.Caption = "Save";
  w.Hint = u"Save";
  ASSERT_TRUE(t.Translate("DE", &w, nullptr));
  EXPECT_EQ(w.Caption, "Save");
  EXPECT_EQ(w.Hint, u"Speichern");
}

TEST_F(TranslatorTest, FreeTextsAndTheCurrentLanguage) {
  TWtransl& t = Translator();
  std::u16string text = u"Apply";
  EXPECT_TRUE(t.Translate("DE", nullptr, &text));
  EXPECT_EQ(text, u"Anwenden");
  // With no component and no text, Translate still succeeds and makes DE the current language.
  EXPECT_TRUE(t.Translate("DE", nullptr, nullptr));
  EXPECT_EQ(t.CurrentLanguage(), "DE");
  EXPECT_FALSE(t.Translate("FR", nullptr, nullptr, "EN"));  // no entry for FR: nothing runs
  EXPECT_EQ(t.CurrentLanguage(), "DE");
  // Source and target by default: the current language, and the file's default.
  t.SetCurrentLanguage("EN");
  text = u"Help";
  // An empty target takes the file's Default, here DE, and the source falls back to the current
  // language EN.
  EXPECT_TRUE(t.Translate("", nullptr, &text));
  EXPECT_EQ(text, u"Hilfe");
  EXPECT_EQ(t.LastTarget(), "DE");
}

TEST_F(TranslatorTest, NoLanguageFileMeansNoTranslation) {
  TWtransl t(nullptr);
  // A new translator names "app.lng" by default before any file is set.
  EXPECT_EQ(t.LanguageFile(), "app.lng");
  t.SetLanguageFile(folder.Path("missing.lng") + "|" + folder.Path("also-missing.lng"));
  TWidget w(nullptr);
  w.Caption = "Save";
  int before = 0;
  t.OnBeforeTranslate = [&](TWtransl&, TWtranslLanguagesList*) { ++before; };
  // OnBeforeTranslate still fires once even though no file exists. LoadedCount -1 marks that
  // nothing was loaded.
  EXPECT_FALSE(t.Translate("DE", &w, nullptr, "EN"));
  EXPECT_EQ(before, 1);
  EXPECT_EQ(t.LoadedCount(), -1);
  EXPECT_EQ(w.Caption, "Save");
  EXPECT_EQ(t.GetDefaultLanguage(), "");
}

TEST_F(TranslatorTest, SeveralFilesAreReadInOrderAndLaterEntriesWin) {
  const std::string first = folder.Write("host.lng", "//saveall\nEN:>Save\nDE:>Sichern\n\nEN:>Help\nDE:>Hilfe\n\n");
  const std::string second = folder.Write("module.lng", "EN:>Save\nDE:>Speichern\n\n");
  TWtransl t(nullptr);
  // A missing file and the empty part between "||" are passed over. The second file's Save
  // replaces the first's, and Help from the first file stays.
  t.SetLanguageFile(folder.Path("none.lng") + "|" + first + "||" + second);
  std::u16string save = u"Save", help = u"Help";
  EXPECT_TRUE(t.Translate("DE", nullptr, &save, "EN"));
  EXPECT_TRUE(t.Translate("DE", nullptr, &help, "EN"));
  EXPECT_EQ(save, u"Speichern");
  EXPECT_EQ(help, u"Hilfe");
  EXPECT_EQ(t.Settings().Collection, cmAll);  // directives carry over to later files
}

TEST_F(TranslatorTest, AFileThatCannotBeReadEndsLoadingAndKeepsWhatWasRead) {
  const std::string first = folder.Write("first.lng", "EN:>Save\nDE:>Speichern\n\n");
  std::filesystem::create_directory(folder.Path("dir.lng"));
  const std::string third = folder.Write("third.lng", "EN:>Help\nDE:>Hilfe\n\n");
  TWtransl t(nullptr);
  // The folder stands between two readable files in the list, and the first file's entry is still
  // used.
  t.SetLanguageFile(first + "|" + folder.Path("dir.lng") + "|" + third);
  std::u16string text = u"Save";
  EXPECT_TRUE(t.Translate("DE", nullptr, &text, "EN"));
  EXPECT_EQ(text, u"Speichern");
  EXPECT_EQ(t.LoadedCount(), 2);  // a folder is no file: passed over
}

TEST_F(TranslatorTest, DefaultLanguageAndTheDeclaredLanguages) {
  const std::string plain = folder.Write("plain.lng", "[Languages]\nDefault = FR\n\n");
  // "$XX =" has no name and is left out of the declared list in the expected results.
  const std::string declaring = folder.Write("decl.lng", "[Languages]\n$EN = English\n$DE = Deutsch\n$XX =\nDefault = DE\n");
  const std::string later = folder.Write("later.lng", "[Languages]\n$IT = Italiano\nDefault = IT\n");
  const std::string broken = folder.Write("broken.lng", "[Languages\n$EN = English\n[\nDefault\n\xFF\xFE=\n");
  struct Case {
    std::string files;
    std::string language;
    std::vector<std::string> declared;
  } cases[] = {
      {plain + "|" + declaring + "|" + later, "DE", {"EN,English", "DE,Deutsch"}},
      {plain, "FR", {}},
      {plain + "|" + broken, "", {}},  // the last existing file decides
      {broken + "|" + later, "IT", {"IT,Italiano"}},
      {folder.Path("missing.lng"), "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files);
    TWtransl t(nullptr);
    t.SetLanguageFile(c.files);
    std::vector<std::string> declared;
    // Each case compares the default language and the "id,name" list that come from that list of
    // files.
    EXPECT_EQ(t.GetDefaultLanguage(&declared), c.language);
    EXPECT_EQ(declared, c.declared);
  }
}

TEST_F(TranslatorTest, LocaleDirectiveSetsTheThreadLocaleUntilTheNextLoad) {
  const uint32_t initial = GetThreadLocale();
  // The head places the Locale and BiDiMode directives before the entries, within the directive
  // lines.
  TWtransl& t = Translator("Locale=0x0407\nBiDiMode=RightToLeft\n");
  TWidget w(nullptr);
  ASSERT_TRUE(t.Translate("DE", &w, nullptr));
  // 0x0407 read as hex is 1031. BiDiMode=RightToLeft reaches the widget as 1.
  EXPECT_EQ(GetThreadLocale(), 1031u);
  EXPECT_EQ(w.BiDiMode, 1);
  // Rewrites the file without the directives, so the reload triggered by the FR pair finds no
  // Locale to set.
  folder.Write("app.lng", kGerman);
  EXPECT_FALSE(t.Translate("FR", &w, nullptr));  // another pair reloads: back to the locale at creation
  EXPECT_EQ(GetThreadLocale(), initial);
}

TEST_F(TranslatorTest, TablesStayForTheSamePairAndAreDroppedTwentySecondsAfterTheLastCall) {
  test::FakeTick tick;
  ProcessMessages();
  TWtransl& t = Translator();
  std::u16string text = u"Save";
  ASSERT_TRUE(t.Translate("DE", nullptr, &text));
  EXPECT_EQ(text, u"Speichern");
  // The file on disk now differs, so any rereading of it would show up as "Sichern".
  folder.Write("app.lng", "EN:>Save\nDE:>Sichern\n\n");

  // 19999 ms is one short of 20 s, so the tables are still held. The call below restarts the 20 s.
  tick.Advance(19999);
  ProcessMessages();
  text = u"Save";
  ASSERT_TRUE(t.Translate("DE", nullptr, &text));
  EXPECT_EQ(text, u"Speichern");  // not read again; the call starts the 20 s anew

  tick.Advance(19999);
  ProcessMessages();
  EXPECT_TRUE(t.TablesLoaded());
  // The last millisecond completes 20 s since the last call, and the tables are dropped.
  tick.Advance(1);
  ProcessMessages();
#ifndef _WIN32
  // Here the timers follow the test's tick: the release timer itself
  // dropped them (on Windows its ticks keep the system's clock).
  EXPECT_EQ(t.LoadedCount(), 0);
#endif
  EXPECT_FALSE(t.TablesLoaded());
  text = u"Save";
  ASSERT_TRUE(t.Translate("DE", nullptr, &text));
  // The dropped tables force a fresh read, which picks up the rewritten file.
  EXPECT_EQ(text, u"Sichern");
}

TEST_F(TranslatorTest, AnotherPairReadsTheFilesAgain) {
  TWtransl& t = Translator();
  std::u16string text = u"Save";
  ASSERT_TRUE(t.Translate("DE", nullptr, &text));
  folder.Write("app.lng", "EN:>Save\nDE:>Sichern\nFR:>Enregistrer\n\n");
  text = u"Save";
  // Changing the pair from DE to FR reads the file again and finds the new FR line.
  ASSERT_TRUE(t.Translate("FR", nullptr, &text));
  EXPECT_EQ(text, u"Enregistrer");
  text = u"Save";
  // Going back to DE reads it yet again, so the rewritten "Sichern" replaces the "Speichern" read
  // earlier.
  ASSERT_TRUE(t.Translate("DE", nullptr, &text));
  EXPECT_EQ(text, u"Sichern");
}

}  // namespace
}  // namespace zym

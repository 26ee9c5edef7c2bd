// Text-resource components: translated once, when they are the target of a
// translation call, and the DNP3 module's texts with its captions.
#include <gtest/gtest.h>

#include "dnp3/app/ObjectCaptions.h"
#include "dnp3/app/TextResources.h"
#include "localisation/CustomTextResources.h"
#include "localisation/TWtranslator.h"
#include "tests/localisation/TranslFixtures.h"

namespace zym {
namespace {

using test::LanguageFolder;

class TSampleTexts : public TCustomTextResources {
 public:
  explicit TSampleTexts(TComponent* owner) : TCustomTextResources(owner) {
    // The list holds the addresses of the string fields; Translate later rewrites these strings in
    // place.
    RegisterTexts({&Greeting, nullptr, &Failure, &Unknown});
  }
  std::string Greeting = "Hello";
  std::string Failure = "Failed: %s";
  std::string Unknown = "Not in the file";
};

class TextResourcesTest : public ::testing::Test {
 protected:
  std::unique_ptr<TWtransl> Translator(const std::string& entries) {
    auto t = std::make_unique<TWtransl>(nullptr);
    t->SetLanguageFile(folder.Write("texts.lng", entries));
    t->SetCurrentLanguage("EN");
    return t;
  }
  LanguageFolder folder;
};

TEST_F(TextResourcesTest, TranslatedOnceWhenTheyAreTheTarget) {
  auto t = Translator(
      "EN:>Hello\nDE:>Hallo\nFR:>Bonjour\n\n"
      "EN:>Failed: %s\nDE:>%s ist fehlgeschlagen\n\n");
  TComponent owner(nullptr);
  auto* texts = new TSampleTexts(&owner);
  // Tag 9997 is the custom-only tag that the walk also uses in the translator tests: walking the
  // owner passes these texts over, and only a call aimed at them translates.
  EXPECT_EQ(texts->Tag(), 9997);

  ASSERT_TRUE(t->Translate("DE", &owner, nullptr));  // walking the owner passes it over
  EXPECT_FALSE(texts->Translated());
  EXPECT_EQ(texts->Greeting, "Hello");

  ASSERT_TRUE(t->Translate("DE", texts, nullptr));
  EXPECT_TRUE(texts->Translated());
  EXPECT_EQ(texts->Greeting, "Hallo");
  EXPECT_EQ(texts->Failure, "%s ist fehlgeschlagen");
  // "Not in the file" has no entry, so it keeps its English text.
  EXPECT_EQ(texts->Unknown, "Not in the file");

  ASSERT_TRUE(t->Translate("FR", texts, nullptr));
  // Once Translated() is true, a call for FR leaves the German texts in place.
  EXPECT_EQ(texts->Greeting, "Hallo");  // a second translation changes nothing
}

TEST_F(TextResourcesTest, WithoutALanguageFileTheTextsStayEnglish) {
  TWtransl t(nullptr);
  t.SetLanguageFile(folder.Path("missing.lng"));
  TTextResources texts;
  // The file is missing, so Translate returns false and the texts keep their built-in English.
  EXPECT_FALSE(t.Translate("DE", &texts, nullptr, "EN"));
  EXPECT_EQ(texts.Text(TTextId::Counters), "Counters");
  EXPECT_FALSE(texts.Translated());
}

TEST_F(TextResourcesTest, ATranslatedCountersChangesTheMemoryTypeList) {
  auto t = Translator(
      "EN:>Counters\nDE:>Z\xE4hler\n\n"
      "EN:>Invalid CRC (%.2x,%.2x)\nDE:>Ung\xFCltige CRC (%.2x,%.2x)\n\n");
  TComponent owner(nullptr);
  auto* texts = new TTextResources(&owner);
  ASSERT_TRUE(t->Translate("DE", texts, nullptr));
  EXPECT_EQ(texts->Text(TTextId::InvalidCrc), "Ung\xFCltige CRC (%.2x,%.2x)");
  // The translated "Counters" flows into object captions built from the texts, with the rest of
  // the caption kept.
  EXPECT_EQ(ObjectCaption(DNPObjects[19], *texts), "Z\xE4hler (Frozen, w/ time, 32-bit)");
  const std::string list = BuildMemoryTypeList(*texts);
  EXPECT_NE(list.find("||Z\xE4hler (32-bit)==1401||"), std::string::npos);
  EXPECT_EQ(list.find("Counters"), std::string::npos);
  // "Discrete Inputs" has no entry, so the list still starts in English.
  EXPECT_TRUE(list.starts_with("Discrete Inputs==0101||"));
}

}  // namespace
}  // namespace zym

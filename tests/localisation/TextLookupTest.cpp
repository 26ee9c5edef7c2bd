// Looking one text up: the exact and folded tables, accelerator marks and
// escaped control characters.
#include <gtest/gtest.h>

#include "localisation/TextLookup.h"

namespace zym {
namespace {

TEST(TextLookup, EscapingMarksAndControls) {
  struct Case {
    std::u16string text, withMarks, withoutMarks;
    bool hasAccel, hasControls;
  };
  const Case cases[] = {
      {u"Open", u"Open", u"Open", false, false},
      {u"&Open", u"&Open", u"Open", true, false},
      {u"Save && &Close", u"Save && &Close", u"Save && &Close", false, false},  // after "&&" no mark
      {u"&Save && Close", u"&Save && Close", u"Save && Close", true, false},
      {u"Line1\r\nLine2\t", u"Line1%0D%0ALine2%09", u"Line1%0D%0ALine2%09", false, true},
      {u"100%", u"100%", u"100%", false, false},
      {u"x&", u"x&", u"x", true, false},
  };
  for (const Case& c : cases) {
    const TEscapedText e = EscapeText(c.text);
    EXPECT_EQ(e.WithMarks, c.withMarks);
    EXPECT_EQ(e.WithoutMarks, c.withoutMarks);
    EXPECT_EQ(e.HasAccel, c.hasAccel);
    EXPECT_EQ(e.HasControls, c.hasControls);
  }
}

TEST(TextLookup, FindsTextsThroughTheirEveryForm) {
  TWtranslLanguagesList tables;
  tables.Add("Save", u"Speichern");
  tables.Add("Open", u"&\u00D6ffnen");
  tables.Add("&Close", u"&Schlie\u00DFen");
  tables.Add("Line1%0D%0ALine2", u"Zeile1%0D%0AZeile2 100%");
  tables.Add("A && B", u"A && &B");
  tables.Add("lower", u"klein");
  tables.Add("Sav?", u"Falsch");
  struct Case {
    std::u16string text;
    bool found;
    std::u16string result;
    std::string matchedKey;
  };
  const Case cases[] = {
      {u"Save", true, u"Speichern", "Save"},
      {u"  Save\r\n", true, u"Speichern", "Save"},
      {u"SAVE", true, u"Speichern", ""},       // folded table
      {u"sAvE", true, u"Speichern", ""},
      {u"&Open", true, u"&\u00D6ffnen", "Open"},  // found without its mark: the translation keeps its own
      {u"Open", true, u"\u00D6ffnen", "Open"},    // no mark in the text: none in the translation
      {u"&Close", true, u"&Schlie\u00DFen", "&Close"},
      {u"Close", false, u"Close", ""},
      {u"Line1\r\nLine2", true, u"Zeile1\r\nZeile2 100%", "Line1%0D%0ALine2"},
      {u"A && B", true, u"A && B", "A && B"},
      {u"LOWER", false, u"LOWER", ""},  // keys already in lower case have no folded entry
      {u"lower", true, u"klein", "lower"},
      {u"", false, u"", ""},
      {u" \t ", false, u" \t ", ""},
      {u"Sav\u0416", false, u"Sav\u0416", ""},  // beyond the code page: never a key
  };
  for (const Case& c : cases) {
    const TLookupResult r = LookupText(tables, c.text);
    EXPECT_EQ(r.Found, c.found);
    EXPECT_EQ(r.Text, c.result);
    EXPECT_EQ(r.MatchedKey, c.matchedKey);
  }
}

TEST(TextLookup, AddingAnExistingKeyReplacesItsTranslation) {
  TWtranslLanguagesList tables;
  tables.Add("Save", u"Sichern");
  tables.Add("Save", u"Speichern");
  EXPECT_EQ(tables.Count(), 1);
  EXPECT_EQ(LookupText(tables, u"Save").Text, u"Speichern");
  EXPECT_EQ(LookupText(tables, u"SAVE").Text, u"Speichern");
}

}  // namespace
}  // namespace zym

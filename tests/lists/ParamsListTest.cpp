/*
 * Exercises TzymParamsList, an ordered list of named Variant items that are looked up
 * case-insensitively through a lowercased Key, with "$NEW_ROW$" items acting as row markers that
 * can bound a scan. The helpers at the top build a list from a vector of names (Fill), read it
 * back in the same notation (Names), capture the text of a thrown exception (ErrorText) and read
 * the raw word at byte offset 16 of an object (WordAt16). The tests start with the object
 * signature and go on to look-up and value storage. They then cover insertion, deletion and item
 * ownership, where a ProbeItem watches its list while it is being destroyed. The last tests copy
 * and move items between lists and rows and check the GetParamValue/SetParamValue helpers, which
 * insist that a parameter exists.
 */
#include "common/zymParamLst.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/zymExceptions.h"
#include "base/zymFormat.h"

using namespace zym;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Shorthand for 32-bit integer Variants; the tests only need distinct or positional values.
Variant Int(int32_t v) { return Variant::FromInt32(v); }

// Builds a list from names; "|" stands for a row marker, each other name gets
// its position as value.
void Fill(TzymParamsList& list, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    // Count() is read before each Add, and markers count too, so {"A", "|", "B"} gives A the value
    // 0 and B the value 2.
    if (name == "|")
      list.EndRow();
    else
      list.Add(name, Int(list.Count()));
  }
}

// Maps each item to its Name, or to "|" for a marker, so expectations use the same notation Fill
// takes.
std::vector<std::string> Names(const TzymParamsList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.GetItem(i)->IsRowMarker() ? "|" : list.GetItem(i)->Name);
  return out;
}

// Returns what() of an E thrown by f; other exception types propagate. The "<nothing raised>"
// sentinel makes an equality check on the text fail visibly when f does not throw.
template <class E, class F>
std::string ErrorText(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return "<nothing raised>";
}

// Copies four bytes from byte offset 16 with memcpy, so neither alignment nor the object's type
// matters.
uint32_t WordAt16(const void* object) {
  uint32_t word;
  std::memcpy(&word, static_cast<const char*>(object) + 16, sizeof word);
  return word;
}

}  // namespace

// IsParamsListObject recognises a list only by the signature word at offset 16; a zeroed buffer
// and nullptr are both rejected.
TEST(ParamsList, RawObjectCarriesSignatureSixteenBytesIn) {
  TzymParamsList list;
  EXPECT_EQ(WordAt16(&list), ParamsListSignature);
  EXPECT_TRUE(IsParamsListObject(&list));
  EXPECT_EQ(list.Tag(), 0);
  const unsigned char zeros[32] = {};
  EXPECT_FALSE(IsParamsListObject(zeros));
  EXPECT_FALSE(IsParamsListObject(nullptr));
}

// ---- Names, keys and look-up -------------------------------------------------

TEST(ParamsList, BlankNamesAreRefusedButLeadingBlanksAreKept) {
  TzymParamsList list;
  // Names made only of spaces, tabs, CR or LF make Add return nullptr without adding; Insert
  // refuses an empty name the same way.
  EXPECT_EQ(list.Add("   ", Int(1)), nullptr);
  EXPECT_EQ(list.Add("\t\r\n", Int(1)), nullptr);
  EXPECT_EQ(list.Insert(0, "", Int(1)), nullptr);
  EXPECT_EQ(list.Count(), 0);

  // The name is not trimmed, and the Key is the lowercased name with its leading space, so "Level"
  // misses while " LEVEL" hits index 0.
  TzymParamsListItem* item = list.Add(" Level", Int(1));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Name, " Level");
  EXPECT_EQ(item->Key, " level");
  EXPECT_EQ(list.IndexOf("Level"), -1);
  EXPECT_EQ(list.IndexOf(" LEVEL"), 0);
}

TEST(ParamsList, DuplicatesAreKeptAndTheFirstIsFound) {
  TzymParamsList list;
  // Add does not reject a second name with the same key.
  list.Add("Value", Int(1));
  list.Add("VALUE", Int(2));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetValue("value").ToInt32(), 1);
  // Unbounded look-ups return the first match; starting at index 1 skips past it to the second,
  // with -1 as last meaning the end of the list.
  EXPECT_EQ(list.IndexOf("VALUE", 1, -1), 1);
  EXPECT_EQ(list.FindItem("vAlUe")->Name, "Value");
}

TEST(ParamsList, KeysFollowTheAnsiCodePageLowerCasing) {
  struct Case {
    const char* name;    // Windows-1252
    const char* key;
    const char* lookup;
  };
  // The query is lowercased as well as the stored name. "other" at index 0 makes a hit at index 1
  // show that the key was really compared.
  const Case cases[] = {
      {"\xC4RGER", "\xE4rger", "\xE4RGER"},  // ÄRGER -> ärger
      {"\x8A\x8C\x8E", "\x9A\x9C\x9E", "\x9A\x9C\x9E"},  // Š Œ Ž -> š œ ž
      {"\x9F", "\xFF", "\xFF"},              // Ÿ -> ÿ
      {"\xDF", "\xDF", "\xDF"},              // ß has no capital here
      {"AI7_STATE", "ai7_state", "Ai7_State"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TzymParamsList list;
    list.Add("other", Int(0));
    list.Add(c.name, Int(1));
    EXPECT_EQ(list.GetItem(1)->Key, c.key);
    EXPECT_EQ(list.IndexOf(c.lookup), 1);
  }
}

TEST(ParamsList, AbsentNamesGiveNeutralResults) {
  TzymParamsList list;
  // Nothing here throws: a missing name gives -1, nullptr or an empty Variant.
  EXPECT_EQ(list.IndexOf("x"), -1);
  EXPECT_EQ(list.FindItem("x"), nullptr);
  EXPECT_TRUE(list.GetValue("x").IsEmpty());
  list.Add("y", Int(1));
  EXPECT_TRUE(list.GetValue("x").IsEmpty());
  // GetValueDef returns the default unchanged, type included, and returns the stored value when
  // the name exists.
  EXPECT_EQ(list.GetValueDef("x", Int(7)).ToInt32(), 7);
  EXPECT_EQ(list.GetValueDef("x", Int(7)).Type(), varInteger);
  EXPECT_EQ(list.GetValueDef("y", Int(7)).ToInt32(), 1);
}

TEST(ParamsList, RowLookups) {
  TzymParamsList list;
  Fill(list, {"A", "B", "|", "A", "C"});
  struct Case {
    const char* name;
    int start, stop, expected;
  };
  // The list is A(0) B(1) |(2) A(3) C(4). A last index of -1 means the end of the list and -2
  // means up to the next marker, which is itself compared, so from 0 the scan covers 0..2.
  // Negative starts clamp to 0 and a last past the end clamps to 4. A last of 3 is inclusive and
  // still misses C.
  const Case cases[] = {
      {"C", 0, -2, -1},  // the scan stops at the marker at 2
      {"C", 3, -2, 4},   {"A", 3, -1, 3},  {"A", 0, -2, 0},
      {"C", 0, -1, 4},   {"C", -5, -1, 4}, {"C", 0, 99, 4},
      {"C", 0, 3, -1},   {"B", 2, 1, -1},  // First > Last
      {"$new_row$", 0, -1, 2},              // a marker finds itself
      {"$NEW_ROW$", 0, -2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.start << ".." << c.stop);
    EXPECT_EQ(list.IndexOf(c.name, c.start, c.stop), c.expected);
  }
}

TEST(ParamsList, FindRowEnd) {
  TzymParamsList list;
  Fill(list, {"A", "B", "|", "A", "C"});
  struct Case {
    int start;
    bool found;
    int index;
    bool isMarker;
  };
  // With A B | A C, a start of 0, or of -3 after clamping, ends at the marker at 2, and a start on
  // a marker returns that marker. The last row has no marker, so its end is item 4 with isMarker
  // false. A start of 5 returns false and leaves the sentinels 77 and true as they were set.
  const Case cases[] = {{0, true, 2, true}, {-3, true, 2, true}, {2, true, 2, true},
                        {3, true, 4, false}, {4, true, 4, false}, {5, false, 77, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    int index = 77;
    bool isMarker = true;
    EXPECT_EQ(list.FindRowEnd(c.start, index, isMarker), c.found);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(isMarker, c.isMarker);
  }
}

// ---- Values ------------------------------------------------------------------

TEST(ParamsList, ValuesAreStoredInTheirOleCompatibleForm) {
  const int64_t big = int64_t{1} << 40;
  const char abc[] = "abc";
  // A raw TVarData with VType varString pointing at a char array builds an 8-bit string Variant
  // directly.
  TVarData ansi{};
  ansi.VType = varString;
  ansi.VPointer = const_cast<char*>(abc);
  struct Case {
    const char* what;
    Variant in;
    uint16_t type;
  };
  const Case cases[] = {
      {"8-bit text", Variant(ansi), varOleStr},       {"wide text", Variant::FromWide(u"abc"), varOleStr},
      {"byte", Variant::FromUInt8(200), varByte},     {"shortint", Variant::FromInt8(-5), varShortInt},
      {"word", Variant::FromUInt16(60000), varWord},  {"longword", Variant::FromUInt32(4000000000u), varLongWord},
      {"int64", Variant::FromInt64(big), varInt64},   {"boolean", Variant::FromBool(true), varBoolean},
      {"currency", Variant::FromCurrency(12345), varCurrency}, {"date", Variant::FromDate(45000.5), varDate},
      {"single", Variant::FromSingle(1.5f), varSingle}, {"null", Variant::Null(), varNull},
      {"empty", Variant(), varEmpty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TzymParamsList list;
    TzymParamsListItem* item = list.Add("v", c.in);
    EXPECT_EQ(item->Value().Type(), c.type);
    EXPECT_EQ(item->State, 2);  // Add sets it whatever the value
    // 8-bit text is stored as varOleStr, so text is compared through ToWide; every other type
    // listed is kept as given.
    if (c.type == varOleStr)
      EXPECT_EQ(list.GetValue("v").ToWide(), u"abc");
    else
      EXPECT_EQ(list.GetValue("v"), c.in);
  }
  TzymParamsList list;
  // 2^40 checks that the full 64-bit value survives, not just its type.
  list.Add("big", Variant::FromInt64(big));
  EXPECT_EQ(list.GetValue("big").ToInt64(), big);
}

TEST(ParamsListItem, ConstructorSetsStateFromTheValue) {
  // Unlike Add, the constructor leaves State 0 for Null and Empty values and sets 2 otherwise;
  // DataType starts at 0.
  EXPECT_EQ(TzymParamsListItem("n", Variant::Null()).State, 0);
  EXPECT_EQ(TzymParamsListItem("n", Variant()).State, 0);
  EXPECT_EQ(TzymParamsListItem("n", Int(0)).State, 2);
  EXPECT_EQ(TzymParamsListItem("n", Int(0)).DataType, 0u);
}

TEST(ParamsList, SetValueChangesOnlyTheValue) {
  TzymParamsList list;
  // With create false, an unknown name returns nullptr and adds nothing; with true, the item is
  // added as Add would add it, State 2 included.
  EXPECT_EQ(list.SetValue("N", Int(3), false), nullptr);
  EXPECT_EQ(list.Count(), 0);

  TzymParamsListItem* created = list.SetValue("N", Int(3), true);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(created->GetValue().ToInt32(), 3);
  EXPECT_EQ(created->State, 2);

  // State, DataType and Key are changed by hand so the next SetValue can show it leaves them
  // alone.
  created->State = 0;
  created->DataType = 7;
  created->Key = "custom";
  list.Add("other", Int(0));
  // Look-up goes by key, so the renamed key is what finds it now.
  TzymParamsListItem* changed = list.SetValue("custom", Variant::FromAnsi("x"), false);
  EXPECT_EQ(changed, created);
  // The new value is still converted: 8-bit text becomes varOleStr, as with Add.
  EXPECT_EQ(changed->Value().Type(), varOleStr);
  EXPECT_EQ(changed->State, 0);
  EXPECT_EQ(changed->DataType, 7u);
  EXPECT_EQ(list.Count(), 2);
}

// ---- Changes ------------------------------------------------------------------

TEST(ParamsList, InsertPlacesTheItemOrRefusesTheIndex) {
  TzymParamsList list;
  Fill(list, {"a", "b", "c"});
  list.Insert(0, "first", Int(0));
  // Insert accepts 0..Count(), and Count() appends. After "first" and "last" are in, index 2 falls
  // between "a" and "b".
  list.Insert(list.Count(), "last", Int(0));
  list.Insert(2, "mid", Int(0));
  EXPECT_THAT(Names(list), testing::ElementsAre("first", "a", "mid", "b", "c", "last"));

  // With six items, -1 and 7 raise EListError naming the index, and the count stays 6.
  for (int bad : {-1, 7}) {
    EXPECT_EQ(ErrorText<EListError>([&] { list.Insert(bad, "x", Int(0)); }),
              Format("List index out of bounds (%d)", bad));
  }
  EXPECT_EQ(list.Count(), 6);
}

TEST(ParamsList, IndexRules) {
  TzymParamsList list;
  Fill(list, {"a", "b"});
  // GetItem out of range returns nullptr and Delete at Count() is ignored. A negative Delete index
  // or SetItem at Count() fails an assertion, and neither changes the count.
  EXPECT_EQ(list.GetItem(-1), nullptr);
  EXPECT_EQ(list.GetItem(2), nullptr);
  list.Delete(2);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_THAT(ErrorText<EAssertionFailed>([&] { list.Delete(-1); }), StartsWith("Assertion failure"));
  EXPECT_THAT(ErrorText<EAssertionFailed>([&] { list.SetItem(2, nullptr); }), StartsWith("Assertion failure"));
  EXPECT_EQ(list.Count(), 2);
  list.Delete(0);
  EXPECT_THAT(Names(list), testing::ElementsAre("b"));
}

// An item that counts its destruction and, while it dies, tries its list.
struct ProbeItem : TzymParamsListItem {
  using TzymParamsListItem::TzymParamsListItem;
  // destroyed counts every probe destruction; when dying is set, each dying probe queries that
  // list and stores in seen either "looked up" or the assertion text.
  static inline int destroyed = 0;
  static inline const TzymParamsList* dying = nullptr;
  static inline std::string seen;
  ~ProbeItem() override {
    ++destroyed;
    if (dying == nullptr) return;
    try {
      dying->IndexOf("x");
      seen = "looked up";
    } catch (const EAssertionFailed& e) {
      seen = e.what();
    }
  }
  // Factory handed to SetItemClass, so Add, and therefore Fill, creates ProbeItems.
  static TzymParamsListItem* Create(std::string_view name, const Variant& value) {
    return new ProbeItem(name, value);
  }
};

TEST(ParamsList, OwnershipOfItems) {
  ProbeItem::destroyed = 0;
  TzymParamsList list;
  list.SetItemClass(&ProbeItem::Create);
  Fill(list, {"a", "b", "c"});
  EXPECT_NE(dynamic_cast<ProbeItem*>(list.GetItem(0)), nullptr);

  // Delete destroys the item it removes.
  list.Delete(1);
  EXPECT_EQ(ProbeItem::destroyed, 1);

  // SetItem hands the old item to the caller.
  TzymParamsListItem* old = list.GetItem(0);
  // replacement lives on the stack and is swapped out again before Clear, so the list never
  // destroys it.
  TzymParamsListItem replacement("z", Int(0));
  list.SetItem(0, &replacement);
  // No probe was destroyed by SetItem; old is still the caller's and is put back.
  EXPECT_EQ(ProbeItem::destroyed, 1);
  list.SetItem(0, old);

  list.Clear();
  // Clear destroys the two remaining probes, bringing the total to 3.
  EXPECT_EQ(ProbeItem::destroyed, 3);
  EXPECT_EQ(list.Count(), 0);
}

TEST(ParamsList, ADyingListFailsItsLookups) {
  ProbeItem::seen.clear();
  auto* list = new TzymParamsList;
  list->SetItemClass(&ProbeItem::Create);
  list->Add("a", Int(0));
  // Each item's destructor queries the list through dying, and a list whose signature is already
  // cleared fails that IndexOf with an assertion.
  ProbeItem::dying = list;
  delete list;  // the signature is gone before the items are destroyed
  ProbeItem::dying = nullptr;
  EXPECT_THAT(ProbeItem::seen, StartsWith("Assertion failure"));
}

TEST(ParamsList, AddItemCopyCarriesKeyTypeAndState) {
  TzymParamsList source;
  TzymParamsListItem* item = source.Add("Name", Int(5));
  item->State = 0;
  item->DataType = 33;
  item->Key = "own key";

  TzymParamsList list;
  EXPECT_EQ(list.AddItemCopy(nullptr), nullptr);
  // The copy keeps the source item's Key, DataType and State as they are instead of deriving them
  // from the name and value; a null item gives nullptr.
  TzymParamsListItem* copy = list.AddItemCopy(item);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name, "Name");
  EXPECT_EQ(copy->Key, "own key");
  EXPECT_EQ(copy->DataType, 33u);
  EXPECT_EQ(copy->State, 0);
  EXPECT_EQ(copy->GetValue().ToInt32(), 5);

  item->Name = "  ";  // a blank name cannot be added, so it is not copied
  EXPECT_EQ(list.AddItemCopy(item), nullptr);
}

TEST(ParamsList, AddListRange) {
  TzymParamsList source;
  Fill(source, {"a", "b", "c"});
  TzymParamsList empty;
  struct Case {
    const TzymParamsList* source;
    int start, stop;
    bool result;
    std::vector<std::string> added;
  };
  // An empty or null source returns false. A non-empty source returns true even when the range
  // selects nothing, as 2..1 does. Starts below 0 clamp to 0 and stops past the end clamp to the
  // last index, so -4..0 copies just "a".
  const Case cases[] = {
      {&source, 2, 1, true, {}},          {&source, 0, -1, true, {"a", "b", "c"}},
      {&source, 1, -1, true, {"b", "c"}}, {&source, -4, 0, true, {"a"}},
      {&source, 1, 99, true, {"b", "c"}}, {&empty, 0, -1, false, {}},
      {nullptr, 0, -1, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.stop);
    TzymParamsList list;
    EXPECT_EQ(list.AddListRange(c.source, c.start, c.stop), c.result);
    EXPECT_EQ(Names(list), c.added);
  }
}

TEST(ParamsList, AddListGoesThroughTheOverridableCopy) {
  struct Upper : TzymParamsList {
    int copies = 0;
    TzymParamsListItem* AddItemCopy(const TzymParamsListItem* item) override {
      ++copies;
      return TzymParamsList::AddItemCopy(item);
    }
  };
  TzymParamsList source;
  Fill(source, {"a", "|", "b"});
  Upper list;
  EXPECT_TRUE(list.AddList(&source));
  EXPECT_TRUE(list.AddListRange(&source, 1, 1));
  // AddList copies all three items, marker included, and the range 1..1 adds the marker again;
  // each of the four goes through the overridden AddItemCopy.
  EXPECT_EQ(list.copies, 4);
  EXPECT_THAT(Names(list), testing::ElementsAre("a", "|", "b", "|"));
  TzymParamsList empty;
  EXPECT_FALSE(list.AddList(&empty));
  EXPECT_FALSE(list.AddList(nullptr));
}

// TakeList ends as AddList would, and the source is left without items; a
// list that copies in its own way still gets every item through its copy.
TEST(ParamsList, TakeListEndsAsAddListAndEmptiesTheSource) {
  auto fillSource = [](TzymParamsList& source) {
    Fill(source, {"a", "b"});
    source.GetItem(1)->Key = "own key";
    source.GetItem(1)->DataType = 33;
    source.GetItem(1)->State = 0;
    source.GetItem(0)->Name = "  ";  // blank names are not copied
  };
  TzymParamsList copiedSource, movedSource;
  fillSource(copiedSource);
  fillSource(movedSource);
  TzymParamsList copied, moved;
  Fill(copied, {"x"});
  Fill(moved, {"x"});
  EXPECT_TRUE(copied.AddList(&copiedSource));
  // kept is the source's own item pointer; finding that same pointer at index 1 after TakeList
  // shows it was moved. The blank-named item does not arrive, just as with AddList.
  const TzymParamsListItem* kept = movedSource.GetItem(1);
  EXPECT_TRUE(moved.TakeList(movedSource));
  EXPECT_EQ(movedSource.Count(), 0);
  ASSERT_EQ(Names(moved), Names(copied));
  EXPECT_EQ(moved.GetItem(1), kept);  // moved, not copied
  EXPECT_EQ(moved.GetItem(1)->Key, copied.GetItem(1)->Key);
  EXPECT_EQ(moved.GetItem(1)->DataType, 33u);
  EXPECT_EQ(moved.GetItem(1)->State, 0);
  TzymParamsList empty;
  // TakeList from an empty list returns false, as AddList does.
  EXPECT_FALSE(moved.TakeList(empty));

  struct Counting : TzymParamsList {
    int copies = 0;
    TzymParamsListItem* AddItemCopy(const TzymParamsListItem* item) override {
      ++copies;
      return TzymParamsList::AddItemCopy(item);
    }
  };
  Counting counting;
  TzymParamsList source;
  Fill(source, {"a", "b"});
  EXPECT_TRUE(counting.TakeList(source));
  // Two items in the source give two calls to the override.
  EXPECT_EQ(counting.copies, 2);
  EXPECT_THAT(Names(counting), testing::ElementsAre("a", "b"));
}

// A list copied into itself takes its items as they were before the copy.
TEST(ParamsList, AListCopiedIntoItselfIsCopiedOnce) {
  using Copy = void (*)(TzymParamsList&);
  struct Case {
    const char* what;
    Copy copy;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"AddList", [](TzymParamsList& l) { EXPECT_TRUE(l.AddList(&l)); }, {"a", "b", "a", "b"}},
      {"AddListRange", [](TzymParamsList& l) { EXPECT_TRUE(l.AddListRange(&l, 0, -1)); }, {"a", "b", "a", "b"}},
      {"AddListAsRow", [](TzymParamsList& l) { l.AddListAsRow(&l); }, {"a", "b", "a", "b", "|"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TzymParamsList list;
    Fill(list, {"a", "b"});
    c.copy(list);
    EXPECT_EQ(Names(list), c.after);
  }
}

TEST(ParamsList, RowMarkers) {
  TzymParamsList list;
  list.EndRow();
  // A second EndRow right after a marker adds nothing, so only one marker is left.
  list.EndRow();
  ASSERT_EQ(list.Count(), 1);
  const TzymParamsListItem* marker = list.GetItem(0);
  EXPECT_EQ(marker->Name, "$NEW_ROW$");
  EXPECT_TRUE(marker->Value().IsNull());
  // A marker is a Null-valued item named "$NEW_ROW$" with DataType RowMarkerType and State 2.
  EXPECT_EQ(marker->DataType, RowMarkerType);
  EXPECT_EQ(marker->State, 2);
  EXPECT_TRUE(marker->IsRowMarker());
}

TEST(ParamsList, AddListAsRow) {
  TzymParamsList empty, open, closed;
  Fill(open, {"a", "b"});
  Fill(closed, {"a", "|"});
  struct Case {
    const char* what;
    std::vector<std::string> before;
    const TzymParamsList* source;
    std::vector<std::string> after;
  };
  // The source's items are appended, and a marker follows only when the list does not already end
  // with one. A closed source therefore brings its own marker and no second one, and an empty or
  // null source adds a marker only to a list that is not already closed.
  const Case cases[] = {
      {"empty source", {}, &empty, {"|"}},
      {"empty source after a closed row", {"x", "|"}, &empty, {"x", "|"}},
      {"open source", {"x", "|"}, &open, {"x", "|", "a", "b", "|"}},
      {"closed source", {}, &closed, {"a", "|"}},
      {"no source", {"x"}, nullptr, {"x", "|"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TzymParamsList list;
    Fill(list, c.before);
    list.AddListAsRow(c.source);
    EXPECT_EQ(Names(list), c.after);
  }
}

TEST(ParamsList, ParametersThatMustExist) {
  TzymParamsList list;
  list.Add("COMMAND", Variant::FromAnsi("LOAD"));
  // Both helpers find the name case-insensitively; SetParamValue updates the existing item and
  // returns it.
  EXPECT_EQ(GetParamValue(list, "command").ToAnsi(), "LOAD");
  TzymParamsListItem* item = SetParamValue(list, "Command", Int(4));
  EXPECT_EQ(item, list.GetItem(0));
  EXPECT_EQ(list.GetValue("COMMAND").ToInt32(), 4);

  // An unknown name fails an assertion starting "Parameter is not defined", and SetParamValue
  // never adds it, so the count stays 1.
  EXPECT_THAT(ErrorText<EAssertionFailed>([&] { GetParamValue(list, "RESULT"); }),
              StartsWith("Parameter is not defined"));
  EXPECT_THAT(ErrorText<EAssertionFailed>([&] { SetParamValue(list, "RESULT", Int(1)); }),
              StartsWith("Parameter is not defined"));
  EXPECT_EQ(list.Count(), 1);
}

/*
 * Tests the COM-style wrappers that lend a TzymParamsList to foreign code. NewParamsListIntfA
 * wraps a list, QueryInterface moves between the 8-bit A flavour and the UTF-16 W flavour, and
 * GetItem and friends hand out item interfaces. Lent sets up one list with both flavours held by
 * TIntfRef. Each test calls through lpVtbl and then checks the effect on the list directly. The
 * tests cover identities and counts, who destroys the list, inbound text, names and keys, list
 * calls, out arguments, error codes, telling raw lists from interfaces, and CopyParams, including
 * its stop at a failing item.
 */
#include "common/zymParamsListIntf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace zym;

namespace {

// Value-initialised first, so every byte outside vt and lVal is zero.
zymVARIANT IntValue(int32_t v) {
  zymVARIANT raw{};
  raw.vt = ZYM_VT_I4;
  raw.u.lVal = v;
  return raw;
}

// The text is only pointed to, not copied. Whether it is read as 8-bit text or as UTF-16 depends
// on vt and on the flavour it is passed through (see InboundTextRule).
zymVARIANT TextValue(uint16_t vt, const void* text) {
  zymVARIANT raw{};
  raw.vt = vt;
  raw.u.ptr = text;
  return raw;
}

// Every byte becomes 0xAB, so a test can tell that a call overwrote its out argument rather than
// leaving it as given.
zymVARIANT Garbage() {
  zymVARIANT raw;
  std::memset(&raw, 0xAB, sizeof raw);
  return raw;
}

// Compares byte for byte with a value-initialised variant. This shows an absent value comes back
// with nothing set.
bool AllZero(const zymVARIANT& raw) {
  const zymVARIANT zero{};
  return std::memcmp(&raw, &zero, sizeof raw) == 0;
}

// A list of ours lent to an A and a W interface, as the plug-in core lends
// its lists to a host.
struct Lent {
  TzymParamsList list;
  // true leaves the list borrowed, so releasing the wrapper does not destroy it (see
  // TheLastReleaseDestroysOnlyAnOwnedList). list is declared first, so it exists before it is
  // wrapped and outlives a and w, which are destroyed in reverse order.
  TIntfRef<IzymParamsListA> a{NewParamsListIntfA(&list, true)};
  TIntfRef<IzymParamsListW> w;
  // The W pointer shares the A pointer's reference count, so this adds one reference to that one
  // count.
  Lent() { EXPECT_EQ(a->lpVtbl->QueryInterface(a.Get(), &IID_IzymParamsListW, reinterpret_cast<void**>(w.Out())), ZYM_S_OK); }
};

// Keeps the reference that GetItem handed out. The TIntfRef releases it when it goes out of scope.
TIntfRef<IzymParamsListItemA> ItemA(IzymParamsListA* list, int index) {
  TIntfRef<IzymParamsListItemA> item;
  EXPECT_EQ(list->lpVtbl->GetItem(list, index, item.Out()), ZYM_S_OK);
  return item;
}

// An item that counts its destruction, to see who destroys a list.
struct CountedItem : TzymParamsListItem {
  using TzymParamsListItem::TzymParamsListItem;
  static inline int destroyed = 0;
  ~CountedItem() override { ++destroyed; }
  // Given to SetItemClass so that the list builds CountedItems, whose destructor bumps destroyed.
  static TzymParamsListItem* Create(std::string_view name, const Variant& value) {
    return new CountedItem(name, value);
  }
};

}  // namespace

// ---- Identities and reference counts -------------------------------------------

TEST(ParamsListIntf, ItemAnswersBothIdentifiersWithOnePointer) {
  Lent lent;
  lent.list.Add("a", Variant::FromInt32(1));
  TIntfRef<IzymParamsListItemA> item = ItemA(lent.a.Get(), 0);
  void* asA = nullptr;
  void* asW = nullptr;
  EXPECT_EQ(item->lpVtbl->QueryInterface(item.Get(), &IID_IzymParamsListItemA, &asA), ZYM_S_OK);
  EXPECT_EQ(item->lpVtbl->QueryInterface(item.Get(), &IID_IzymParamsListItemW, &asW), ZYM_S_OK);
  // Both identifiers return the item's own pointer, so one object serves as the A item and the W
  // item.
  EXPECT_EQ(asA, item.Get());
  EXPECT_EQ(asW, item.Get());
  // Each successful QueryInterface added a reference to the one GetItem gave: 1 + 2 = 3. The two
  // releases report 2 and then 1, and the TIntfRef drops the last.
  EXPECT_EQ(item->lpVtbl->Release(item.Get()), 2u);
  EXPECT_EQ(item->lpVtbl->Release(item.Get()), 1u);
}

TEST(ParamsListIntf, ListFlavoursAreTwoPointersWithOneCount) {
  TzymParamsList list;
  IzymParamsListA* a = NewParamsListIntfA(&list, true);
  IzymParamsListW* w = nullptr;
  ASSERT_EQ(a->lpVtbl->QueryInterface(a, &IID_IzymParamsListW, reinterpret_cast<void**>(&w)), ZYM_S_OK);
  // The flavours are distinct pointers, but both map back to one wrapper and one count.
  EXPECT_NE(static_cast<void*>(w), static_cast<void*>(a));
  void* backToA = nullptr;
  EXPECT_EQ(w->lpVtbl->QueryInterface(w, &IID_IzymParamsListA, &backToA), ZYM_S_OK);
  EXPECT_EQ(backToA, a);
  EXPECT_EQ(TzymParamsListWrap::FromInterface(a), TzymParamsListWrap::FromInterface(w));
  EXPECT_FALSE(IsParamsListObject(a));  // never mistaken for a raw list
  EXPECT_FALSE(IsParamsListObject(w));
  EXPECT_EQ(w->lpVtbl->AddRef(w), 4u);  // 1 + QI + QI + this one, seen from either pointer
  EXPECT_EQ(a->lpVtbl->Release(a), 3u);
  EXPECT_EQ(w->lpVtbl->Release(w), 2u);
  EXPECT_EQ(a->lpVtbl->Release(a), 1u);
  EXPECT_EQ(w->lpVtbl->Release(w), 0u);
}

TEST(ParamsListIntf, OtherIdentifiersAreRefused) {
  Lent lent;
  lent.list.Add("a", Variant::FromInt32(1));
  TIntfRef<IzymParamsListItemA> item = ItemA(lent.a.Get(), 0);
  // An identifier that neither a list nor an item answers.
  const zymGUID unknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  const zymGUID* refused[] = {&unknown, &IID_IzymParamsListItemA, &IID_IzymParamsListItemW};
  for (const zymGUID* iid : refused) {
    // Preset to a non-null address, so the test can see that the refusal writes nullptr.
    void* out = &lent;
    EXPECT_EQ(lent.a->lpVtbl->QueryInterface(lent.a.Get(), iid, &out), ZYM_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  for (const zymGUID* iid : {&unknown, &IID_IzymParamsListA, &IID_IzymParamsListW}) {
    void* out = &lent;
    // An item refuses the list identifiers, just as the list above refuses the item identifiers.
    EXPECT_EQ(item->lpVtbl->QueryInterface(item.Get(), iid, &out), ZYM_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
}

TEST(ParamsListIntf, TheLastReleaseDestroysOnlyAnOwnedList) {
  CountedItem::destroyed = 0;
  auto* borrowed = new TzymParamsList;
  borrowed->SetItemClass(&CountedItem::Create);
  borrowed->Add("a", Variant::FromInt32(1));
  IzymParamsListA* a = NewParamsListIntfA(borrowed, true);
  // The borrowed list survives the last release: no item is destroyed, and its signature and count
  // are intact.
  EXPECT_EQ(a->lpVtbl->Release(a), 0u);
  EXPECT_EQ(CountedItem::destroyed, 0);
  EXPECT_EQ(borrowed->Signature(), ParamsListSignature);
  EXPECT_EQ(borrowed->Count(), 1);

  a = NewParamsListIntfA(borrowed, false);  // now the wrapper owns it
  EXPECT_EQ(a->lpVtbl->Release(a), 0u);
  EXPECT_EQ(CountedItem::destroyed, 1);

  auto* own = new TzymParamsListWrap(nullptr, true);  // no list: it makes and owns one
  EXPECT_FALSE(own->Borrowed());
  EXPECT_EQ(own->List()->Signature(), ParamsListSignature);
  own->AddRef();
  own->Release();
}

// ---- Values and names ------------------------------------------------------------

TEST(ParamsListIntf, InboundTextRule) {
  const char narrow[] = "on";
  const char16_t wide[] = u"12";
  struct Case {
    const char* what;
    bool viaW;
    zymVARIANT value;
    std::u16string stored;
  };
  // ZYM_VT_STRING is read as 8-bit text through A and as UTF-16 through W. ZYM_VT_USTRING is
  // UTF-16 through either flavour. Whatever the input, the list stores the same UTF-16 text.
  const Case cases[] = {
      {"0x100 through A is 8-bit text", false, TextValue(ZYM_VT_STRING, narrow), u"on"},
      {"0x100 through W is UTF-16", true, TextValue(ZYM_VT_STRING, wide), u"12"},
      {"0x102 through A is UTF-16", false, TextValue(ZYM_VT_USTRING, wide), u"12"},
      {"0x102 through W is UTF-16", true, TextValue(ZYM_VT_USTRING, wide), u"12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lent lent;
    TIntfRef<IzymParamsListItemA> item;
    if (c.viaW) {
      // The item pointer answers both item identifiers, so the W result is kept in the A
      // reference.
      ASSERT_EQ(lent.w->lpVtbl->Add(lent.w.Get(), u"v", &c.value, reinterpret_cast<IzymParamsListItemW**>(item.Out())),
                ZYM_S_OK);
    } else {
      ASSERT_EQ(lent.a->lpVtbl->Add(lent.a.Get(), "v", &c.value, item.Out()), ZYM_S_OK);
    }
    ASSERT_TRUE(item);
    // Whatever was stored, the value comes back as a BSTR that the caller owns. AdoptVariant turns
    // it into a Variant so it can be compared.
    zymVARIANT out = Garbage();
    ASSERT_EQ(lent.a->lpVtbl->GetValue(lent.a.Get(), "v", 0, -1, &out), ZYM_S_OK);
    EXPECT_EQ(out.vt, ZYM_VT_BSTR);
    EXPECT_EQ(AdoptVariant(out).ToWide(), c.stored);

    // The same rule holds for an item's own SetValue / SetValueW.
    auto* itemW = reinterpret_cast<IzymParamsListItemW*>(item.Get());
    const zymVARIANT number = IntValue(0);
    // Sets an integer first, so the text set that follows is a real change that can be observed.
    itemW->lpVtbl->SetValue(itemW, &number);
    ASSERT_EQ(c.viaW ? itemW->lpVtbl->SetValueW(itemW, &c.value) : itemW->lpVtbl->SetValue(itemW, &c.value), ZYM_S_OK);
    EXPECT_EQ(lent.list.GetValue("v").ToWide(), c.stored);
  }
}

TEST(ParamsListIntf, OtherValuesPassUnchanged) {
  Lent lent;
  const zymVARIANT number = IntValue(-42);
  zymVARIANT bstr{};
  bstr.vt = ZYM_VT_BSTR;
  bstr.u.bstrVal = zymSysAllocStringLen(reinterpret_cast<const zymWideChar*>(u"host"), 4);
  TIntfRef<IzymParamsListItemA> item;
  ASSERT_EQ(lent.a->lpVtbl->Add(lent.a.Get(), "n", &number, item.Out()), ZYM_S_OK);
  ASSERT_EQ(lent.a->lpVtbl->Add(lent.a.Get(), "s", &bstr, item.Out()), ZYM_S_OK);
  zymSysFreeString(bstr.u.bstrVal);  // the list keeps a copy
  // An integer given through the interface stays of type varInteger.
  EXPECT_EQ(lent.list.GetValue("n").Type(), varInteger);
  EXPECT_EQ(lent.list.GetValue("n").ToInt32(), -42);
  EXPECT_EQ(lent.list.GetValue("s").ToWide(), u"host");
}

TEST(ParamsListIntf, ItemNamesAndKeys) {
  Lent lent;
  lent.list.Add("Value", Variant::FromInt32(1));
  lent.list.Add("\xC4RGER", Variant::FromInt32(2));  // ÄRGER in Windows-1252
  TzymParamsListItem* nameless = lent.list.Add("x", Variant::FromInt32(3));
  // Clearing Name after Add leaves an item without a name for the null checks below.
  nameless->Name.clear();

  TIntfRef<IzymParamsListItemA> value = ItemA(lent.a.Get(), 0);
  EXPECT_STREQ(value->lpVtbl->GetKey(value.Get()), "value");
  EXPECT_STREQ(value->lpVtbl->GetName(value.Get()), "Value");

  TIntfRef<IzymParamsListItemA> anger = ItemA(lent.a.Get(), 1);
  // The list's own Key lowers the code-page letter too (next line). The interface key differs from
  // it, so it is built from the name rather than copied from Key.
  EXPECT_STREQ(anger->lpVtbl->GetKey(anger.Get()), "\xC3\x84rger");  // UTF-8 Ärger: only A-Z lowered
  EXPECT_EQ(lent.list.GetItem(1)->Key, "\xE4rger");
  auto* angerW = reinterpret_cast<IzymParamsListItemW*>(anger.Get());
  // The code-page name is converted to UTF-16 for the W flavour.
  EXPECT_EQ(std::u16string(angerW->lpVtbl->GetNameW(angerW)), u"\u00C4RGER");

  TIntfRef<IzymParamsListItemA> empty = ItemA(lent.a.Get(), 2);
  auto* emptyW = reinterpret_cast<IzymParamsListItemW*>(empty.Get());
  // An empty name gives null pointers from GetName, GetNameW and GetKey, not empty strings.
  EXPECT_EQ(empty->lpVtbl->GetName(empty.Get()), nullptr);
  EXPECT_EQ(emptyW->lpVtbl->GetNameW(emptyW), nullptr);
  EXPECT_EQ(empty->lpVtbl->GetKey(empty.Get()), nullptr);

  // SetKey touches only the interface's text; SetName the item's name, not its key.
  value->lpVtbl->SetKey(value.Get(), "other");
  EXPECT_STREQ(value->lpVtbl->GetKey(value.Get()), "other");
  // Passing null clears the interface key, while the list's Key keeps "value".
  value->lpVtbl->SetKey(value.Get(), nullptr);
  EXPECT_EQ(value->lpVtbl->GetKey(value.Get()), nullptr);
  EXPECT_EQ(lent.list.GetItem(0)->Key, "value");

  auto* valueW = reinterpret_cast<IzymParamsListItemW*>(value.Get());
  valueW->lpVtbl->SetNameW(valueW, u"Gr\u00F6\u00DFe\u4E2D");  // the last one is not in the code page
  // The character outside the code page becomes '?'.
  EXPECT_EQ(lent.list.GetItem(0)->Name, "Gr\xF6\xDF" "e?");
  // SetNameW also rebuilds the interface key from the new name.
  EXPECT_STREQ(value->lpVtbl->GetKey(value.Get()), "gr\xC3\xB6\xC3\x9F" "e?");
  // The lookup still finds index 0 because the list's Key was left as "value".
  EXPECT_EQ(lent.list.IndexOf("Value"), 0);
  value->lpVtbl->SetName(value.Get(), nullptr);
  EXPECT_EQ(lent.list.GetItem(0)->Name, "");
  EXPECT_EQ(value->lpVtbl->GetName(value.Get()), nullptr);
}

TEST(ParamsListIntf, ItemTypeStateAndRowMarker) {
  Lent lent;
  lent.list.Add("a", Variant::FromInt32(1));
  lent.list.EndRow();
  TIntfRef<IzymParamsListItemA> a = ItemA(lent.a.Get(), 0);
  TIntfRef<IzymParamsListItemA> marker = ItemA(lent.a.Get(), 1);
  EXPECT_EQ(a->lpVtbl->IsRowMarker(a.Get()), 0);
  EXPECT_EQ(marker->lpVtbl->IsRowMarker(marker.Get()), 1);
  // A marker answers IsRowMarker with 1 and reports ZYM_ROW_MARKER_TYPE as its data type.
  EXPECT_EQ(marker->lpVtbl->GetDataType(marker.Get()), ZYM_ROW_MARKER_TYPE);
  a->lpVtbl->SetDataType(a.Get(), 9);
  a->lpVtbl->SetState(a.Get(), 5);
  EXPECT_EQ(lent.list.GetItem(0)->DataType, 9u);
  EXPECT_EQ(a->lpVtbl->GetState(a.Get()), 5);
}

// ---- List methods ------------------------------------------------------------------

TEST(ParamsListIntf, LookupsThroughBothFlavours) {
  Lent lent;
  lent.list.Add("A", Variant::FromInt32(0));
  lent.list.EndRow();
  lent.list.Add("Gr\xF6\xDF" "e", Variant::FromInt32(2));
  int32_t index = 99;
  // A lookup ignoring case, the code-page letter included, finds index 2, since EndRow put a
  // marker at 1.
  EXPECT_EQ(lent.a->lpVtbl->IndexOf(lent.a.Get(), "GR\xD6\xDF" "E", 0, -1, &index), ZYM_S_OK);
  EXPECT_EQ(index, 2);
  // With stop -2 the search from 0 ends at the marker at index 1, so the name is not found and
  // index becomes -1.
  EXPECT_EQ(lent.w->lpVtbl->IndexOf(lent.w.Get(), u"GR\u00D6\u00DFE", 0, -2, &index), ZYM_S_OK);
  EXPECT_EQ(index, -1);  // the row ends before it
  EXPECT_EQ(lent.w->lpVtbl->IndexOf(lent.w.Get(), u"gr\u00F6\u00DFe", 2, -2, &index), ZYM_S_OK);
  EXPECT_EQ(index, 2);

  TIntfRef<IzymParamsListItemW> found;
  EXPECT_EQ(lent.w->lpVtbl->FindItem(lent.w.Get(), u"a", 0, -1, found.Out()), ZYM_S_OK);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->lpVtbl->GetNameW(found.Get())[0], u'A');
  // A miss still returns ZYM_S_OK and leaves the out reference empty.
  EXPECT_EQ(lent.w->lpVtbl->FindItem(lent.w.Get(), u"absent", 0, -1, found.Out()), ZYM_S_OK);
  EXPECT_FALSE(found);

  int32_t end = 0;
  uint8_t isMarker = 0;
  // A found row end returns 1, with its index and the marker flag. Starting at 3, past the last
  // item, returns 0.
  EXPECT_EQ(lent.a->lpVtbl->FindRowEnd(lent.a.Get(), 0, &end, &isMarker), 1);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(isMarker, 1);
  EXPECT_EQ(lent.a->lpVtbl->FindRowEnd(lent.a.Get(), 3, &end, &isMarker), 0);
  EXPECT_EQ(lent.a->lpVtbl->GetSignature(lent.a.Get()), ZYM_PARAMS_LIST_SIGNATURE);
  EXPECT_EQ(lent.a->lpVtbl->GetCount(lent.a.Get()), 3);
  // The tag set through W is the list's tag, so the list and the A flavour both see -7.
  lent.w->lpVtbl->SetTag(lent.w.Get(), -7);
  EXPECT_EQ(lent.list.Tag(), -7);
  EXPECT_EQ(lent.a->lpVtbl->GetTag(lent.a.Get()), -7);
}

TEST(ParamsListIntf, OutArgumentsAreClearedFirst) {
  Lent lent;
  lent.list.Add("a", Variant::FromInt32(1));

  zymVARIANT value = Garbage();
  // An absent name is not an error. The out variant is cleared to all zeros.
  EXPECT_EQ(lent.a->lpVtbl->GetValue(lent.a.Get(), "absent", 0, -1, &value), ZYM_S_OK);
  EXPECT_TRUE(AllZero(value));  // Empty, not Null

  const zymVARIANT seven = IntValue(7);
  value = Garbage();
  // On a miss GetValueDef returns the default, here 7.
  EXPECT_EQ(lent.w->lpVtbl->GetValueDef(lent.w.Get(), u"absent", &seven, 0, -1, &value), ZYM_S_OK);
  EXPECT_EQ(value.vt, ZYM_VT_I4);
  EXPECT_EQ(value.u.lVal, 7);

  auto* stale = reinterpret_cast<IzymParamsListItemA*>(&lent);
  IzymParamsListItemA* item = stale;
  // Index 1 is past the only item. The call still succeeds and writes nullptr over the stale
  // pointer.
  EXPECT_EQ(lent.a->lpVtbl->GetItem(lent.a.Get(), 1, &item), ZYM_S_OK);  // out of range
  EXPECT_EQ(item, nullptr);
  item = stale;
  // A name made only of blanks adds nothing, with a null item and ZYM_S_OK.
  EXPECT_EQ(lent.a->lpVtbl->Add(lent.a.Get(), "  ", &seven, &item), ZYM_S_OK);  // blank name
  EXPECT_EQ(item, nullptr);
  item = stale;
  // Even with 1, which adds a missing name (see InsertSetValueAndDelete), a blank name adds
  // nothing.
  EXPECT_EQ(lent.a->lpVtbl->SetValue(lent.a.Get(), " ", &seven, 1, &item), ZYM_S_OK);
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(lent.list.Count(), 1);
}

TEST(ParamsListIntf, ErrorsInsideBecomeUnexpected) {
  Lent lent;
  lent.list.Add("a", Variant::FromInt32(1));
  const zymVARIANT one = IntValue(1);
  auto* stale = reinterpret_cast<IzymParamsListItemA*>(&lent);

  IzymParamsListItemA* item = stale;
  // Position 5 is past the end. The inner failure becomes ZYM_E_UNEXPECTED, and the out item is
  // nulled.
  EXPECT_EQ(lent.a->lpVtbl->Insert(lent.a.Get(), 5, "b", &one, &item), ZYM_E_UNEXPECTED);
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(lent.a->lpVtbl->Insert(lent.a.Get(), 0, "b", &one, nullptr), ZYM_E_UNEXPECTED);
  EXPECT_EQ(lent.list.Count(), 1);

  // A "raw list" that is no list: its signature word is wrong.
  alignas(8) unsigned char notAList[64] = {};
  uint8_t added = 7;
  // The zeroed buffer has no valid signature, so it is refused, and added is reset from 7 to 0.
  EXPECT_EQ(lent.a->lpVtbl->AddList(lent.a.Get(), notAList, &added), ZYM_E_UNEXPECTED);
  EXPECT_EQ(added, 0);

  // Methods without a result code swallow the failure.
  lent.a->lpVtbl->Delete(lent.a.Get(), -1);
  EXPECT_EQ(lent.list.Count(), 1);
}

TEST(ParamsListIntf, InsertSetValueAndDelete) {
  Lent lent;
  const zymVARIANT one = IntValue(1), two = IntValue(2);
  TIntfRef<IzymParamsListItemA> item;
  ASSERT_EQ(lent.a->lpVtbl->Add(lent.a.Get(), "b", &one, item.Out()), ZYM_S_OK);
  ASSERT_EQ(lent.w->lpVtbl->Insert(lent.w.Get(), 0, u"a", &one, reinterpret_cast<IzymParamsListItemW**>(item.Out())),
            ZYM_S_OK);
  EXPECT_EQ(lent.list.GetItem(0)->Name, "a");
  // An item added through the interface gets State 2 (AddItem below does too).
  EXPECT_EQ(lent.list.GetItem(0)->State, 2);

  // With 0, SetValue only changes an existing item. "B" finds "b", ignoring case.
  ASSERT_EQ(lent.a->lpVtbl->SetValue(lent.a.Get(), "B", &two, 0, item.Out()), ZYM_S_OK);
  EXPECT_EQ(lent.list.GetValue("b").ToInt32(), 2);
  // With 0 and a missing name, nothing is added and the out reference becomes null.
  ASSERT_EQ(lent.a->lpVtbl->SetValue(lent.a.Get(), "c", &two, 0, item.Out()), ZYM_S_OK);
  EXPECT_FALSE(item);
  // With 1 the missing "c" is added, which brings the count to 3.
  ASSERT_EQ(lent.w->lpVtbl->SetValue(lent.w.Get(), u"c", &two, 1, reinterpret_cast<IzymParamsListItemW**>(item.Out())),
            ZYM_S_OK);
  EXPECT_TRUE(item);
  EXPECT_EQ(lent.list.Count(), 3);

  lent.w->lpVtbl->Delete(lent.w.Get(), 0);
  // Index 10 is out of range and changes nothing, so only the first Delete counts: 3 → 2.
  lent.a->lpVtbl->Delete(lent.a.Get(), 10);
  EXPECT_EQ(lent.list.Count(), 2);
  lent.a->lpVtbl->Clear(lent.a.Get());
  EXPECT_EQ(lent.list.Count(), 0);
}

TEST(ParamsListIntf, AddItemCopiesNameAndValueOnly) {
  Lent from, to;
  // The source gets a data type, state and key that the copy must not take over.
  TzymParamsListItem* source = from.list.Add("Src", Variant::FromAnsi("text"));
  source->DataType = 12;
  source->State = 0;
  source->Key = "own";

  for (bool viaW : {false, true}) {
    SCOPED_TRACE(viaW ? "W" : "A");
    TIntfRef<IzymParamsListItemA> sourceItem = ItemA(from.a.Get(), 0);
    TIntfRef<IzymParamsListItemA> added;
    if (viaW) {
      ASSERT_EQ(to.w->lpVtbl->AddItem(to.w.Get(), reinterpret_cast<IzymParamsListItemW*>(sourceItem.Get()),
                                      reinterpret_cast<IzymParamsListItemW**>(added.Out())),
                ZYM_S_OK);
    } else {
      ASSERT_EQ(to.a->lpVtbl->AddItem(to.a.Get(), sourceItem.Get(), added.Out()), ZYM_S_OK);
    }
    ASSERT_TRUE(added);
    const TzymParamsListItem* copy = to.list.GetItem(to.list.Count() - 1);
    EXPECT_EQ(copy->Name, "Src");
    // The copy's key comes from its name, and its DataType and State are the defaults for an added
    // item, not the source's.
    EXPECT_EQ(copy->Key, "src");
    EXPECT_EQ(copy->DataType, 0u);
    EXPECT_EQ(copy->State, 2);
    EXPECT_EQ(copy->GetValue().ToWide(), u"text");
  }
  IzymParamsListItemA* out = nullptr;
  // A null source item gives ZYM_E_UNEXPECTED.
  EXPECT_EQ(to.a->lpVtbl->AddItem(to.a.Get(), nullptr, &out), ZYM_E_UNEXPECTED);
}

TEST(ParamsListIntf, WholeListsFromRawObjectsOrOurInterfaces) {
  Lent from, to;
  from.list.Add("a", Variant::FromInt32(1));
  from.list.Add("b", Variant::FromInt32(2));
  uint8_t added = 0;
  // A raw TzymParamsList pointer is accepted, and added reports 1.
  EXPECT_EQ(to.a->lpVtbl->AddList(to.a.Get(), &from.list, &added), ZYM_S_OK);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(to.a->lpVtbl->AddListRange(to.a.Get(), &from.list, 1, -1, &added), ZYM_S_OK);
  EXPECT_EQ(to.w->lpVtbl->AddList(to.w.Get(), from.a.Get(), &added), ZYM_S_OK);
  EXPECT_EQ(to.w->lpVtbl->AddListRange(to.w.Get(), from.w.Get(), 0, 0, &added), ZYM_S_OK);
  // Counted up: 2 from the whole raw list, 1 from range 1..-1, 2 from the whole list through A,
  // and 1 from range 0..0, making 6.
  EXPECT_EQ(to.list.Count(), 6);
  // A null list is not an error. It adds nothing and sets added to 0.
  EXPECT_EQ(to.w->lpVtbl->AddList(to.w.Get(), nullptr, &added), ZYM_S_OK);
  EXPECT_EQ(added, 0);

  to.list.Clear();
  // Each call appends the two items and then a row marker, so the markers land at indexes 2 and 5.
  to.a->lpVtbl->AddListAsRow(to.a.Get(), from.w.Get());
  to.w->lpVtbl->AddListAsRow(to.w.Get(), from.a.Get());
  EXPECT_EQ(to.list.Count(), 6);
  EXPECT_TRUE(to.list.GetItem(2)->IsRowMarker());
  EXPECT_TRUE(to.list.GetItem(5)->IsRowMarker());
}

// An interface pointer passed where a raw list is expected is refused: the
// check reads inside the wrapper (on 32-bit targets too, see the layout
// test) and finds no signature there.
TEST(ParamsListIntf, OurInterfacesAreNeverTakenForRawLists) {
  Lent from, to;
  from.list.Add("a", Variant::FromInt32(1));
  EXPECT_FALSE(IsParamsListObject(from.a.Get()));
  EXPECT_FALSE(IsParamsListObject(from.w.Get()));
  EXPECT_TRUE(IsParamsListObject(&from.list));
  uint8_t added = 1;
  // The W interface passed as a raw list fails the signature check: ZYM_E_UNEXPECTED, added 0,
  // nothing copied.
  EXPECT_EQ(to.a->lpVtbl->AddList(to.a.Get(), from.w.Get(), &added), ZYM_E_UNEXPECTED);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(to.list.Count(), 0);
}

// ---- CopyParams ----------------------------------------------------------------------

TEST(CopyParams, CopiesRangesWithTypeTagAndState) {
  struct Case {
    int start, stop;
    std::vector<std::string> copied;
  };
  // Stop -1 means up to the end, stop 1 includes index 1, and a start after the stop copies
  // nothing.
  const Case cases[] = {{0, -1, {"a", "b", "c"}}, {1, -1, {"b", "c"}}, {0, 1, {"a", "b"}}, {2, 1, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.stop);
    Lent from, to;
    for (const char* name : {"a", "b", "c"}) {
      TzymParamsListItem* item = from.list.Add(name, Variant::FromAnsi(name));
      item->DataType = static_cast<uint32_t>(name[0]);
      item->State = static_cast<uint8_t>(name[0] - 'a');
    }
    // Unlike AddItem, CopyParams also carries over DataType and State, checked per item below.
    CopyParams(from.a.Get(), to.a.Get(), c.start, c.stop);
    ASSERT_EQ(to.list.Count(), static_cast<int>(c.copied.size()));
    for (int i = 0; i < to.list.Count(); ++i) {
      const TzymParamsListItem* item = to.list.GetItem(i);
      EXPECT_EQ(item->Name, c.copied[i]);
      EXPECT_EQ(item->GetValue().ToAnsi(), c.copied[i]);
      EXPECT_EQ(item->DataType, static_cast<uint32_t>(c.copied[i][0]));
      EXPECT_EQ(item->State, c.copied[i][0] - 'a');
    }
  }
  Lent only;
  // A null source or target must return without raising.
  CopyParams(nullptr, only.a.Get(), 0, -1);
  CopyParams(only.a.Get(), nullptr, 0, -1);
}

namespace {

// A list of another module whose third item cannot give its value.
struct FailingSource {
  // intf is the first member, so GetItem can cast the interface pointer back to FailingSource to
  // reach real.
  IzymParamsListA intf;
  IzymParamsListA* real;

  static IzymParamsListItemAVtbl BrokenItemTable() {
    // Only Release and GetValue are filled in. Every other slot stays null.
    IzymParamsListItemAVtbl table{};
    // The broken item is static, so Release frees nothing and simply reports one reference left.
    table.Release = [](IzymParamsListItemA*) { return 1u; };
    table.GetValue = [](IzymParamsListItemA*, zymVARIANT*) { return ZYM_E_UNEXPECTED; };
    return table;
  }
  static int32_t GetCount(IzymParamsListA*) { return 3; }
  static int32_t GetItem(IzymParamsListA* self, int32_t index, IzymParamsListItemA** out) {
    static const IzymParamsListItemAVtbl brokenTable = BrokenItemTable();
    static IzymParamsListItemA broken{&brokenTable};
    // Index 2 yields the item whose GetValue fails. Indexes 0 and 1 go to the real wrapper.
    if (index == 2) {
      *out = &broken;
      return ZYM_S_OK;
    }
    IzymParamsListA* real = reinterpret_cast<FailingSource*>(self)->real;
    return real->lpVtbl->GetItem(real, index, out);
  }
};

}  // namespace

TEST(CopyParams, AFailingResultEndsTheCopyAndKeepsWhatWasCopied) {
  Lent from, to;
  for (const char* name : {"a", "b", "c"}) from.list.Add(name, Variant::FromInt32(1));
  // Starts from a copy of the real A table and replaces only the count and the item lookup.
  IzymParamsListAVtbl table = *from.a->lpVtbl;
  table.GetCount = FailingSource::GetCount;
  table.GetItem = FailingSource::GetItem;
  FailingSource source{{&table}, from.a.Get()};
  try {
    // The failing result surfaces as an EOleSysError whose message contains the code in hex.
    CopyParams(&source.intf, to.a.Get(), 0, -1);
    ADD_FAILURE() << "nothing raised";
  } catch (const EOleSysError& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("8000FFFF"));
  }
  // The two items copied before the failure stay in the target.
  EXPECT_EQ(to.list.Count(), 2);
}

/*
 * Tests TzymStrHolder, a component wrapping a string list. The tests check that lines, key, stream
 * version and tag survive writing and reading a root, and which defined properties are written
 * depending on content and ancestor. They also cover Assign to and from lists, change events,
 * published list settings, and a read error on malformed StrData.
 */
#include "config/zymStrHolder.h"

#include <gtest/gtest.h>

#include "classes/ClassesErrors.h"
#include "classes/DataModule.h"
#include "classes/Filer.h"
#include "classes/FormReader.h"
#include "classes/FormWriter.h"
#include "classes/StreamWriter.h"

namespace zym {
namespace {

// The writing and reading sides each build a module owning a holder named Properties, so the child
// named in the stream is one the reading root already has.
struct Roots {
  TDataModule module{nullptr};
  TzymStrHolder* holder = new TzymStrHolder(&module);
  Roots() { holder->SetName("Properties"); }
};

TEST(StrHolder, KeyedLinesSurviveAFormRoundTrip) {
  Roots out;
  out.holder->SetKeyString("k\xE9y");
  out.holder->SetTag(9999);
  out.holder->Strings().SetText("Left,Left\r\n\r\nGr\xFC\xDF" "e\r\n");
  const auto stream = WriteRootComponent(out.module);

  Roots in;
  int changes = 0;
  // The handler is hooked before reading, to show that loading fires no change event while a later
  // Add fires exactly one.
  in.holder->OnChange = TNotifyEvent([&](TObject*) { ++changes; });
  ReadRootComponent(stream, in.module);
  EXPECT_EQ(in.holder->Strings().Text(), "Left,Left\r\n\r\nGr\xFC\xDF" "e\r\n");
  EXPECT_EQ(in.holder->KeyString(), "k\xE9y");
  EXPECT_EQ(in.holder->StreamVersion(), 2);
  EXPECT_EQ(in.holder->Tag(), 9999);
  EXPECT_EQ(changes, 0);  // not while loading
  in.holder->Strings().Add("x");
  EXPECT_EQ(changes, 1);
}

// Records which defined properties a writer would be given.
class RecordingFiler : public TFiler {
 public:
  // Keeps only names whose hasData flag is true, that is, the ones a writer would write; binary
  // properties are ignored.
  void DefineProperty(std::string_view name, const ReadProc&, const WriteProc&, bool hasData) override {
    if (hasData) written.emplace_back(name);
  }
  void DefineBinaryProperty(std::string_view, const ReadBinaryProc&, const WriteBinaryProc&, bool) override {}
  std::vector<std::string> written;
};

TEST(StrHolder, WhatIsStreamedDependsOnContentAndAncestor) {
  TzymStrHolder holder(nullptr), ancestor(nullptr);
  RecordingFiler empty;
  holder.DefineProperties(empty);
  // With no ancestor, even an empty holder writes its version.
  EXPECT_EQ(empty.written, (std::vector<std::string>{"InternalVer"}));

  holder.Strings().Add("Line");
  ancestor.Strings().Add("LINE");
  RecordingFiler same;
  same.SetAncestor(&ancestor);
  holder.DefineProperties(same);
  // Lines that differ from the ancestor's only in case, under the same key, count as equal.
  EXPECT_TRUE(same.written.empty());  // equal ignoring case: no version, no data

  ancestor.SetKeyString("other");
  RecordingFiler differs;
  differs.SetAncestor(&ancestor);
  holder.DefineProperties(differs);
  // Once the key differs, the data is written, but the version still is not.
  EXPECT_EQ(differs.written, (std::vector<std::string>{"StrData"}));
}

TEST(StrHolder, AssignCopiesLinesButNotTheKey) {
  TzymStrHolder a(nullptr), b(nullptr);
  a.SetKeyString("key");
  a.Strings().SetText("x\r\ny");
  b.Assign(&a);
  // Text ends every line with CRLF, so the copy reads back with a trailing break.
  EXPECT_EQ(b.Strings().Text(), "x\r\ny\r\n");
  EXPECT_EQ(b.KeyString(), "");

  TStringList list;
  list.Assign(&a);  // the list asks the holder
  EXPECT_EQ(list.Text(), "x\r\ny\r\n");
  list.Add("z");
  a.FindProperty("Strings")->SetObject(a, &list);
  EXPECT_EQ(a.Strings().Count(), 3);
  a.SetStrings(&a.Strings());  // itself: nothing happens
  EXPECT_EQ(a.Strings().Count(), 3);

  TComponent other(nullptr);
  // Assign fails with EConvertError in both directions between a holder and a plain component.
  EXPECT_THROW(b.Assign(&other), EConvertError);
  EXPECT_THROW(other.Assign(&b), EConvertError);
}

TEST(StrHolder, NotificationsCarryTheHolderAsSender) {
  TzymStrHolder holder(nullptr);
  std::vector<std::string> events;
  holder.OnChanging = TNotifyEvent([&](TObject* s) { events.push_back(s == &holder ? "changing" : "?"); });
  holder.OnChange = TNotifyEvent([&](TObject* s) { events.push_back(s == &holder ? "change" : "?"); });
  holder.Strings().Add("a");
  EXPECT_EQ(events, (std::vector<std::string>{"changing", "change"}));
}

TEST(StrHolder, PublishedPropertiesReachTheList) {
  TzymStrHolder holder(nullptr);
  holder.FindProperty("Sorted")->SetEnumName(holder, "True");
  holder.FindProperty("Duplicates")->SetEnumName(holder, "dupError");
  holder.Strings().Add("b");
  holder.Strings().Add("a");
  EXPECT_EQ(holder.Strings()[0], "a");
  // With Sorted True and dupError, adding "A" throws as a duplicate of "a", so the duplicate check
  // here ignores case.
  EXPECT_THROW(holder.Strings().Add("A"), EStringListError);
  EXPECT_EQ(holder.FindProperty("KeyString")->Kind(), tkLString);
  // The lines are streamed through the defined StrData property instead, as the filer test above
  // records.
  EXPECT_FALSE(holder.FindProperty("Strings")->Stored());
}

TEST(StrHolder, MalformedStrDataIsAReadError) {
  // Hand-builds a stream: module M with no properties, then a holder whose StrData list holds an
  // empty string followed by an integer, where a string is expected. The stream stops there.
  TWriter w;
  w.WriteSignature();
  w.WriteStr("TDataModule");
  w.WriteStr("M");
  w.WriteListEnd();
  w.WriteStr("TzymStrHolder");
  w.WriteStr("Properties");
  w.WriteStr("StrData");
  w.WriteListBegin();
  w.WriteString("");
  w.WriteInteger(5);  // an element that is no string
  Roots in;
  EXPECT_THROW(ReadRootComponent(w.Data(), in.module), EReadError);
  EXPECT_EQ(in.holder->Strings().UpdateCount(), 0);  // the update block was closed
}

}  // namespace
}  // namespace zym

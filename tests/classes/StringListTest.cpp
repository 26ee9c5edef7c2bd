/*
 * Tests TStringList: splitting and joining text, sorted adds under each duplicates policy, and
 * objects that stay with their lines and are freed when owned. It also covers update blocks that
 * fold notifications, capacity limits, name=value lines and Assign.
 */
#include "classes/StringList.h"

#include <gtest/gtest.h>

#include <vector>

#include "classes/ClassesErrors.h"

namespace zym {
namespace {

std::vector<std::string> Lines(const TStringList& list) {
  std::vector<std::string> out;
  // The lines are copied out so that a whole list compares as one vector.
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

TEST(StringList, TextJoinsWithCrLfAndSplitsAtAnyBreak) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\rc", {"a", "b", "c"}},
      {"\r\n\r\nx", {"", "", "x"}},
      {"a\n\rb", {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.SetText(c.text);
    EXPECT_EQ(Lines(list), c.lines) << c.text;
  }
  TStringList list;
  list.Add("one");
  list.Add("");
  // Every line, the last and the empty one included, is followed by CR LF.
  EXPECT_EQ(list.Text(), "one\r\n\r\n");
}

TEST(StringList, SortedAddAppliesTheDuplicatesPolicy) {
  TStringList list;
  list.SetSorted(true);
  for (const char* s : {"b", "C", "a"}) list.Add(s);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b", "C"}));

  // Comparison ignores case, so "B" matches "b" and Add returns its index without adding.
  EXPECT_EQ(list.Add("B"), 1);  // ignore: index of the line already there
  EXPECT_EQ(list.Count(), 3);
  list.SetDuplicates(dupError);
  EXPECT_THROW(list.Add("A"), EStringListError);
  list.SetDuplicates(dupAccept);
  list.Add("A");
  EXPECT_EQ(list.Count(), 4);
  int index = -1;
  EXPECT_TRUE(list.Find("a", index));
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(list.Find("bb", index));
  // On a miss, Find sets index to the insertion position; in a, A, b, C, "bb" would go before C at
  // 3.
  EXPECT_EQ(index, 3);
  // A sorted list refuses both inserting and replacing at a given position.
  EXPECT_THROW(list.Insert(0, "z"), EStringListError);
  EXPECT_THROW(list.Put(0, "z"), EStringListError);
}

TEST(StringList, ObjectsTravelWithTheirLines) {
  TStringList list;
  TObject a, b;
  list.AddObject("x", &a);
  list.AddObject("y", &b);
  list.Exchange(0, 1);
  EXPECT_EQ(list.Objects(0), &b);
  EXPECT_EQ(list.IndexOfObject(&a), 1);
  list.SetSorted(true);
  // Sorting moves objects with their lines, so "x" with &a comes first.
  EXPECT_EQ(list.Objects(0), &a);
  EXPECT_EQ(list.IndexOf("Y"), 1);
  // With two lines, index 2 is out of range.
  EXPECT_THROW(list.Objects(2), EStringListError);

  int destroyed = 0;
  struct Counted : TObject {
    int* n;
    explicit Counted(int* n) : n(n) {}
    ~Counted() override { ++*n; }
  };
  {
    TStringList owning;
    owning.SetOwnsObjects(true);
    owning.AddObject("a", new Counted(&destroyed));
    owning.AddObject("b", new Counted(&destroyed));
    // Delete frees the owned object at once; destroying the list frees the other one.
    owning.Delete(0);
    EXPECT_EQ(destroyed, 1);
  }
  EXPECT_EQ(destroyed, 2);
}

TEST(StringList, UpdateBlocksFoldNotifications) {
  TStringList list;
  int changing = 0, changed = 0;
  list.OnChanging = TNotifyEvent([&](TObject* sender) { ++changing; EXPECT_EQ(sender, &list); });
  list.OnChange = [&](TObject*) { ++changed; };
  list.Add("a");
  EXPECT_EQ(changing, 1);
  EXPECT_EQ(changed, 1);
  list.BeginUpdate();
  list.Add("b");
  list.Add("c");
  // The two adds inside the block raise one OnChanging and one OnChange between them, taking both
  // counts from 1 to 2.
  list.EndUpdate();
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(changed, 2);
}

TEST(StringList, CapacityIsAHintWithinBounds) {
  TStringList list;
  list.SetCapacity(100000000);  // reads back without reserving it all
  EXPECT_EQ(list.Capacity(), 100000000);
  list.Add("a");
  EXPECT_THROW(list.SetCapacity(0), EStringListError);
  EXPECT_THROW(list.SetCapacity(TStringList::kMaxListSize + 1), EStringListError);
  list.SetCapacity(1);
  list.Add("b");
  // Adding past the capacity grows it to fit, giving 2 for two lines.
  EXPECT_EQ(list.Capacity(), 2);
}

TEST(StringList, NameValueLinesAndAssign) {
  TStringList list;
  list.SetText("A=1\r\nkey=value=x\r\nplain");
  // The name matches ignoring case, and the value is everything after the first '='.
  EXPECT_EQ(list.Values("KEY"), "value=x");
  EXPECT_EQ(list.Names(0), "A");
  // A line without '=' has no value, even when the whole line equals the name asked for.
  EXPECT_EQ(list.Values("plain"), "");
  TStringList copy;
  copy.Assign(&list);
  EXPECT_EQ(copy.Text(), list.Text());
  TPersistent other;
  // Assigning from a plain TPersistent throws EConvertError.
  EXPECT_THROW(copy.Assign(&other), EConvertError);
}

}  // namespace
}  // namespace zym

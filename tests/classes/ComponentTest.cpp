/*
 * Tests TComponent ownership: an owner frees everything it owns, in depth and once each, and
 * FreeComponents notifies only the components that stay. Names are found and checked ignoring
 * case, InsertComponent moves ownership, and deleting a component clears a property referring to
 * it. TCounted counts destructions in a caller's counter and TListener logs the removal
 * notifications it receives.
 */
#include "classes/Component.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "classes/ClassesErrors.h"
#include "tests/classes/TestClasses.h"

namespace zym {
namespace {

// Counts its own destruction so that ownership faults show.
class TCounted : public TComponent {
 public:
  // The counter is held by reference and must outlive every TCounted that uses it.
  TCounted(TComponent* owner, int& destroyed) : TComponent(owner), destroyed_(destroyed) {}
  ~TCounted() override { ++destroyed_; }

 private:
  int& destroyed_;
};

TEST(Component, OwnerDestroysWhatItOwnsDeepAndOnlyOnce) {
  int destroyed = 0;
  auto* root = new TCounted(nullptr, destroyed);
  auto* a = new TCounted(root, destroyed);
  new TCounted(a, destroyed);
  auto* b = new TCounted(root, destroyed);
  // Deleting an owned component takes it out of its owner's list, so the later delete root frees
  // it no second time.
  delete b;  // leaves its owner's list
  EXPECT_EQ(root->ComponentCount(), 1);
  EXPECT_EQ(destroyed, 1);
  delete root;
  // The count is b, root, a and a's own child: root frees a, and a frees the child it owns.
  EXPECT_EQ(destroyed, 4);
}

// Records the removals it is told of: (who was told, of whom).
using TRemovals = std::vector<std::pair<TComponent*, TComponent*>>;
class TListener : public TComponent {
 public:
  TListener(TComponent* owner, TRemovals& log) : TComponent(owner), log_(log) {}

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    // The base call comes first so TComponent still handles the removal itself.
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove) log_.emplace_back(this, component);
  }

 private:
  TRemovals& log_;
};

// Freed together, as an owner's destruction frees its own: the components
// that stay are told of each, the freed ones are not told of one another.
TEST(Component, FreeComponentsTellsOnlyTheComponentsThatStay) {
  int destroyed = 0;
  TRemovals log;
  // root lives on the stack; its destruction at the end of the test frees stays.
  TComponent root(nullptr);
  auto* stays = new TListener(&root, log);
  auto* first = new TListener(&root, log);
  auto* second = new TListener(&root, log);
  auto* last = new TCounted(&root, destroyed);
  // All three are freed; only last counts its destruction, and stays is told of each in the order
  // given.
  root.FreeComponents({first, second, last});
  EXPECT_EQ(destroyed, 1);
  ASSERT_EQ(root.ComponentCount(), 1);
  EXPECT_EQ(root.Components(0), stays);
  EXPECT_EQ(log, (TRemovals{{stays, first}, {stays, second}, {stays, last}}));
}

TEST(Component, FindsOwnedComponentsByNameIgnoringCase) {
  TComponent root(nullptr);
  auto* a = new TComponent(&root);
  a->SetName("lblParams");
  auto* b = new TComponent(&root);
  b->SetName("Properties");
  EXPECT_EQ(root.FindComponent("LBLPARAMS"), a);
  EXPECT_EQ(root.FindComponent("properties"), b);
  EXPECT_EQ(root.FindComponent("missing"), nullptr);
  // An empty name matches no component, including ones never named.
  EXPECT_EQ(root.FindComponent(""), nullptr);
  // b was the second component added to root, so its index is 1.
  EXPECT_EQ(b->ComponentIndex(), 1);
  EXPECT_EQ(b->Owner(), &root);
  EXPECT_EQ(b->ClassName(), "TComponent");
}

TEST(Component, RefusesDuplicateAndInvalidNames) {
  TComponent root(nullptr);
  auto* a = new TComponent(&root);
  a->SetName("Timer1");
  auto* b = new TComponent(&root);
  // A name differing only in case clashes with an existing one.
  EXPECT_THROW(b->SetName("TIMER1"), EComponentError);
  // A leading digit, a space, a dot and a lone minus are each refused.
  for (const char* bad : {"1abc", "a b", "a.b", "-"}) EXPECT_THROW(b->SetName(bad), EComponentError) << bad;
  b->SetName("_Timer_2");
  // A component's own name in another case is no clash with itself.
  a->SetName("timer1");  // renaming itself in another case is fine
  EXPECT_EQ(a->Name(), "timer1");
  try {
    b->SetName("Timer1");
    FAIL();
  } catch (const EComponentError& e) {
    // The message quotes the name as it was requested, not the existing "timer1".
    EXPECT_STREQ(e.what(), "A component named Timer1 already exists");
  }
}

TEST(Component, InsertMovesOwnershipAndFreeNotificationClearsReferences) {
  TComponent first(nullptr), second(nullptr);
  auto* c = new TComponent(&first);
  // Inserting into second removes c from first's list and changes its owner.
  second.InsertComponent(c);
  EXPECT_EQ(first.ComponentCount(), 0);
  EXPECT_EQ(c->Owner(), &second);

  auto* gadget = new test::TGadget(nullptr);
  auto* buddy = new TComponent(nullptr);
  // Buddy is set through its property; deleting buddy must then set the field back to null.
  gadget->FindProperty("Buddy")->SetObject(*gadget, buddy);
  EXPECT_EQ(gadget->Buddy, buddy);
  delete buddy;
  EXPECT_EQ(gadget->Buddy, nullptr);
  delete gadget;
}

TEST(Component, ComponentsIndexOutOfBoundsIsAListError) {
  TComponent root(nullptr);
  // An owner with no components has no index 0, and the error is a list error.
  EXPECT_THROW(root.Components(0), EListError);
}

}  // namespace
}  // namespace zym

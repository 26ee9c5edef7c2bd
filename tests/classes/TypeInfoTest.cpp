/*
 * Exercises type information through the test classes: finding properties regardless of case along
 * with their kinds, values crossing as Variants, enumerations by identifier, read-only and
 * object-type checks, and published methods bound as events. The registry case relies on the
 * registration that TestClasses.cpp performs during static initialization.
 */
#include "classes/TypeInfo.h"

#include <gtest/gtest.h>

#include "classes/ClassRegistry.h"
#include "classes/ClassesErrors.h"
#include "tests/classes/TestClasses.h"

namespace zym {
namespace {

TEST(TypeInfo, PropertiesAreFoundIgnoringCaseWithTheirKinds) {
  test::TGadget g(nullptr);
  struct Case {
    const char* name;
    TTypeKind kind;
  } cases[] = {{"count", tkInteger}, {"BIG", tkInt64},     {"ratio", tkFloat},   {"Caption", tkLString},
               {"hint", tkWString},  {"align", tkEnumeration}, {"options", tkSet}, {"extra", tkVariant},
               {"lines", tkClass},   {"onclick", tkMethod},  {"tag", tkInteger}, {"NAME", tkLString}};
  // TGadget does not declare Tag or Name, so finding them shows that lookup also reaches
  // TComponent's properties.
  for (const auto& c : cases) {
    const TPropInfo* p = g.FindProperty(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->Kind(), c.kind) << c.name;
  }
  EXPECT_EQ(g.FindProperty("Nope"), nullptr);
  // These pin the numeric values of two kind constants.
  EXPECT_EQ(tkVariant, 12);
  EXPECT_EQ(tkInt64, 16);
}

TEST(TypeInfo, ValuesCrossAsVariants) {
  test::TGadget g(nullptr);
  // A text Variant reaches an integer property: the setter's ToInt32 turns "42" into 42.
  g.FindProperty("Count")->SetValue(g, Variant::FromAnsi("42"));
  EXPECT_EQ(g.Count, 42);
  g.FindProperty("Ratio")->SetValue(g, Variant::FromDouble(2.5));
  EXPECT_EQ(g.FindProperty("ratio")->GetValue(g).ToDouble(), 2.5);
  g.FindProperty("Caption")->SetValue(g, Variant::FromAnsi("text"));
  EXPECT_EQ(g.FindProperty("Caption")->GetValue(g).ToAnsi(), "text");
  EXPECT_EQ(g.FindProperty("Tag")->GetValue(g).ToInt32(), 0);
}

TEST(TypeInfo, EnumerationsByIdentifier) {
  test::TGadget g(nullptr);
  const TPropInfo* align = g.FindProperty("Align");
  // Identifier lookup ignores case on the way in, while GetEnumName returns the declared spelling.
  align->SetEnumName(g, "ALCLIENT");
  EXPECT_EQ(g.Align, 2);
  EXPECT_EQ(align->GetEnumName(g), "alClient");
  align->SetValue(g, Variant::FromAnsi("alTop"));  // text through the variant path too
  EXPECT_EQ(g.Align, 1);
  EXPECT_THROW(align->SetEnumName(g, "alBottom"), EPropertyError);
  const TPropInfo* enabled = g.FindProperty("Enabled");
  enabled->SetValue(g, Variant::FromBool(false));
  EXPECT_FALSE(g.Enabled);
  EXPECT_EQ(enabled->GetEnumName(g), "False");
}

TEST(TypeInfo, ReadOnlyAndObjectTypeChecks) {
  test::TGadget g(nullptr);
  const TPropInfo* ro = g.FindProperty("ReadOnlyValue");
  EXPECT_FALSE(ro->Writable());
  // A property without a setter throws on SetValue rather than ignoring the value.
  EXPECT_THROW(ro->SetValue(g, Variant::FromInt32(1)), EPropertyError);
  TStringList notAComponent;
  // Object properties check the class they require, and a TStringList is not a TComponent.
  EXPECT_THROW(g.FindProperty("Buddy")->SetObject(g, &notAComponent), EPropertyError);
}

TEST(TypeInfo, MethodsFoundByNameBindEvents) {
  test::TTestModule m(nullptr);
  const TMethodInfo* method = m.MethodAddress("moduleclick");
  ASSERT_NE(method, nullptr);
  TNotifyEvent e(&m, method);
  e(&m);
  EXPECT_EQ(m.clicks, 1);
  EXPECT_EQ(m.MethodAddress("Missing"), nullptr);
}

TEST(ClassRegistry, FindsRegisteredClassesIgnoringCase) {
  EXPECT_EQ(GetClass("tgadget"), &test::TGadget::StaticClassInfo());
  EXPECT_EQ(GetClass("TNoSuchClass"), nullptr);
  try {
    FindClass("TNoSuchClass");
    FAIL();
  } catch (const EClassNotFound& e) {
    EXPECT_STREQ(e.what(), "Class TNoSuchClass not found");
  }
  // Registering the same info twice is accepted, but a different info under an existing name
  // throws.
  EXPECT_NO_THROW(RegisterClass(test::TGadget::StaticClassInfo()));
  TClassInfo impostor("TGadget", &TComponent::StaticClassInfo());
  EXPECT_THROW(RegisterClass(impostor), EComponentError);
  EXPECT_TRUE(test::TGadget::StaticClassInfo().InheritsFrom(TComponent::StaticClassInfo()));
}

}  // namespace
}  // namespace zym

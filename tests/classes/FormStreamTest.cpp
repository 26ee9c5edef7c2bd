// Whole forms: a component tree written and read back, and broken streams.
#include <gtest/gtest.h>

#include "classes/ClassesErrors.h"
#include "classes/FormReader.h"
#include "classes/FormWriter.h"
#include "classes/StreamWriter.h"
#include "tests/classes/TestClasses.h"
#include "tools/formc/TextFormCompiler.h"

namespace zym {
namespace {

using test::TGadget;
using test::TTestModule;

// A module with two gadgets that use every property kind.
std::unique_ptr<TTestModule> MakeModule() {
  // The root's own name and DesignHeight are written too and checked after reading.
  auto m = std::make_unique<TTestModule>(nullptr);
  m->SetName("Module1");
  m->DesignHeight = 300;
  auto* a = new TGadget(m.get());
  a->SetName("GadgetA");
  a->SetTag(9999);
  a->SetDesignPosition(24, 16);
  a->Count = -70000;
  // 2^40 does not fit 32 bits and needs the 64-bit integer form.
  a->Big = int64_t{1} << 40;
  a->Ratio = 0.1;
  // The caption holds a byte above 0x7F and single quotes, both of which the text must carry
  // through.
  a->Caption = "Caf\xE9 'quoted'";
  a->Hint = u"\u0416\u00FC";
  a->Align = 2;
  a->Enabled = false;
  a->Options = 5;
  a->Extra = Variant::FromInt32(3);
  // The empty middle line must survive the round trip.
  a->Lines.SetText("one\r\n\r\nthree");
  // The first item keeps its defaults and the second is changed, so both kinds are written.
  a->Items.Add();
  auto* item = static_cast<test::TTestItem*>(a->Items.Add());
  item->Caption = "second";
  item->Width = 40;
  // The event points at a method of the module, so it is written by the method's name.
  a->OnClick = TNotifyEvent(m.get(), m->MethodAddress("ModuleClick"));
  // Bytes 0 and 255 at the ends test the full byte range.
  a->Blob = {0, 1, 254, 255};
  auto* b = new TGadget(m.get());
  b->SetName("GadgetB");
  // b comes after a in the stream, so the reader can resolve this reference only once b exists.
  a->Buddy = b;  // a reference to a component read later
  // b refers to the root itself.
  b->Buddy = m.get();
  return m;
}

void ExpectSameGadget(const TGadget& x, const TGadget& y) {
  EXPECT_EQ(x.Name(), y.Name());
  EXPECT_EQ(x.Tag(), y.Tag());
  EXPECT_EQ(x.DesignLeft(), y.DesignLeft());
  EXPECT_EQ(x.DesignTop(), y.DesignTop());
  EXPECT_EQ(x.Count, y.Count);
  EXPECT_EQ(x.Big, y.Big);
  EXPECT_EQ(x.Ratio, y.Ratio);
  EXPECT_EQ(x.Caption, y.Caption);
  EXPECT_EQ(x.Hint, y.Hint);
  EXPECT_EQ(x.Align, y.Align);
  EXPECT_EQ(x.Enabled, y.Enabled);
  EXPECT_EQ(x.Options, y.Options);
  EXPECT_EQ(x.Extra, y.Extra);
  EXPECT_EQ(x.Lines.Text(), y.Lines.Text());
  ASSERT_EQ(x.Items.Count(), y.Items.Count());
  for (int i = 0; i < x.Items.Count(); ++i) {
    auto* xi = static_cast<test::TTestItem*>(x.Items.Items(i));
    auto* yi = static_cast<test::TTestItem*>(y.Items.Items(i));
    EXPECT_EQ(xi->Caption, yi->Caption);
    EXPECT_EQ(xi->Width, yi->Width);
  }
  EXPECT_EQ(x.Blob, y.Blob);
  // Buddies are compared by name, since the pointers differ between the two trees.
  EXPECT_EQ(x.Buddy ? x.Buddy->Name() : "", y.Buddy ? y.Buddy->Name() : "");
  // Only whether the event is set is compared here; its target is checked by calling it.
  EXPECT_EQ(static_cast<bool>(x.OnClick), static_cast<bool>(y.OnClick));
}

TEST(FormStream, WrittenTreeReadsBackTheSame) {
  auto original = MakeModule();
  const std::vector<uint8_t> stream = WriteRootComponent(*original);

  TTestModule copy(nullptr);
  ReadRootComponent(stream, copy);
  EXPECT_EQ(copy.Name(), "Module1");
  EXPECT_EQ(copy.DesignHeight, 300);
  ASSERT_EQ(copy.ComponentCount(), 2);
  for (int i = 0; i < 2; ++i) {
    const auto* x = DynamicCast<TGadget>(original->Components(i));
    const auto* y = DynamicCast<TGadget>(copy.Components(i));
    ASSERT_NE(y, nullptr);
    ExpectSameGadget(*x, *y);
    // Each gadget's loaded hook ran exactly once, and no gadget is still marked as loading.
    EXPECT_EQ(y->loadedCalls, 1);
    EXPECT_FALSE(y->IsLoading());
  }
  // References point into the new tree, events at the new root.
  auto* a = static_cast<TGadget*>(copy.Components(0));
  EXPECT_EQ(a->Buddy, copy.Components(1));
  EXPECT_EQ(static_cast<TGadget*>(copy.Components(1))->Buddy, &copy);
  // The copy's event reaches the copy's module handler, leaving the original's counter at 0.
  a->OnClick(a);
  EXPECT_EQ(copy.clicks, 1);
  EXPECT_EQ(copy.lastSender, a);
  EXPECT_EQ(original->clicks, 0);

  // Writing the copy gives the same bytes.
  EXPECT_EQ(WriteRootComponent(copy), stream);
}

TEST(FormStream, CreatesTheRootFromTheRegistry) {
  auto original = MakeModule();
  // The root's class is found from the class name in the stream; the owner is null.
  auto created = CreateComponentFromStream(WriteRootComponent(*original), nullptr);
  ASSERT_NE(DynamicCast<TTestModule>(created.get()), nullptr);
  EXPECT_EQ(created->ComponentCount(), 2);
}

TEST(FormStream, FillsComponentsTheRootAlreadyOwns) {
  TTestModule m(nullptr);
  auto* existing = new TGadget(&m);
  existing->SetName("Gadget");
  // The stream's "gadget" differs in case from the existing "Gadget" and fills it instead of
  // creating a second one.
  const auto stream = CompileTextForm(
      "object Module1: TTestModule\n"
      "  object gadget: TGadget\n"
      "    Count = 5\n"
      "    Lines.Strings = (\n      'a'\n      'b')\n"
      "  end\n"
      "end\n");
  ReadRootComponent(stream, m);
  EXPECT_EQ(m.ComponentCount(), 1);
  EXPECT_EQ(existing->Count, 5);
  // Lines read from a string list end each line with CR LF, the last included.
  EXPECT_EQ(existing->Lines.Text(), "a\r\nb\r\n");
}

TEST(FormStream, BadFormsRaiseErrorsNamingTheCulprit) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"object M: TTestModule\n object G: TGadget\n  Colour = 1\n end\nend",
       "Invalid form stream: property Colour does not exist in G (TGadget)"},
      {"object M: TTestModule\n object G: TNoSuchThing\n end\nend", "Class TNoSuchThing not found"},
      {"object M: TTestModule\n object G: TGadget\n  Buddy = Nobody\n end\nend",
       "Error reading G.Buddy: component Nobody not found"},
      {"object M: TTestModule\n object G: TGadget\n  OnClick = NoHandler\n end\nend",
       "Error reading G.OnClick: method NoHandler not found in TTestModule"},
      {"object M: TTestModule\n object G: TGadget\n  Align = alLeft\n end\nend",
       "Error reading G.Align: Invalid property value: alLeft is no identifier of Align"},
      {"object M: TTestModule\n object G: TGadget\n  Count = 'x'\n end\nend",
       "Invalid form stream: expected an integer, found vaString"},
      {"object M: TTestModule\n object G: TGadget\n  Caption.X = 1\n end\nend",
       "Invalid form stream: property Caption of G is no object (in Caption.X)"},
      {"object M: TTestModule\n object G: TGadget\n  Options = [opA, opZ]\n end\nend",
       "Error reading G.Options: opZ is no element of Options"},
      {"object M: TTestModule\n object G: TGadget\n  Lines = <>\n end\nend",
       "Error reading G.Lines: property Lines holds no collection"},
      {"object M: TTestModule\n object G: TGadget\n end\n object g: TGadget\n end\nend", nullptr},
  };
  for (const auto& c : cases) {
    TTestModule m(nullptr);
    const auto stream = CompileTextForm(c.text);
    // The same name twice, differing only in case, fills one component.
    if (!c.message) {  // the same name twice fills the same component
      ReadRootComponent(stream, m);
      EXPECT_EQ(m.ComponentCount(), 1);
      continue;
    }
    try {
      ReadRootComponent(stream, m);
      ADD_FAILURE() << c.text;
    } catch (const EzymError& e) {
      // The expected text only has to occur somewhere in the message.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(FormStream, ReReadCollectionDropsReferencesOfItsOldItems) {
  TTestModule m(nullptr);
  ReadRootComponent(CompileTextForm("object M: TTestModule\n"
                                    "  object A: TGadget\n"
                                    "    Items = <\n      item\n        Buddy = B\n      end>\n"
                                    "    Items = <\n      item\n        Width = 3\n      end>\n"
                                    "  end\n"
                                    "  object B: TGadget\n  end\n"
                                    "end\n"),
                    m);
  auto* a = static_cast<TGadget*>(m.FindComponent("A"));
  ASSERT_EQ(a->Items.Count(), 1);
  // The second Items replaces the first, and the Buddy set on the old item is not carried to the
  // new item.
  EXPECT_EQ(static_cast<test::TTestItem*>(a->Items.Items(0))->Buddy, nullptr);
  EXPECT_EQ(static_cast<test::TTestItem*>(a->Items.Items(0))->Width, 3);
}

TEST(FormStream, AnInvalidComponentNameIsAReadError) {
  // The stream is built directly with TWriter so that it can hold a name the reader must refuse.
  TWriter w;
  w.WriteSignature();
  w.WriteStr("TTestModule");
  w.WriteStr("M");
  w.WriteListEnd();
  w.WriteStr("TGadget");
  w.WriteStr("x y");
  w.WriteListEnd();
  w.WriteListEnd();
  w.WriteListEnd();
  TTestModule m(nullptr);
  try {
    ReadRootComponent(w.Data(), m);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Invalid form stream: 'x y' is not a valid component name");
  }
}

TEST(FormStream, EveryTruncationIsAReadError) {
  const std::vector<uint8_t> stream = WriteRootComponent(*MakeModule());
  // Every prefix is tried, from the empty one up to one byte short of the whole stream.
  for (size_t n = 0; n < stream.size(); ++n) {
    // A copy of exactly n bytes, so that ASan sees any read past it.
    std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
    TTestModule m(nullptr);
    // The length n is streamed into the failure message so a failing prefix can be identified.
    EXPECT_THROW(ReadRootComponent(cut, m), EReadError) << n;
  }
}

}  // namespace
}  // namespace zym

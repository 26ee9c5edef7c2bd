// Roots other than the option object, the store's events and custom storage.
#include <gtest/gtest.h>

#include "WregFixture.h"
#include "common/zymParamLst.h"

namespace zym {
namespace {

// A small control with one property of each kind the store treats apart.
class TTestFont : public TPersistent {
 public:
  // Registers the single integer property Size with a getter and a setter, built once in a
  // function-local static.
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info = [] {
      TClassInfo c("TTestFont", &TPersistent::StaticClassInfo());
      c.AddProperty("Size", tkInteger)
          .Access([](const TObject& o) { return Variant::FromInt32(static_cast<const TTestFont&>(o).Size); },
                  [](TObject& o, const Variant& v) { static_cast<TTestFont&>(o).Size = v.ToInt32(); });
      return c;
    }();
    return info;
  }
  // The store finds properties through the object's runtime class information.
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }
  int32_t Size = 8;
};

// One property of each kind: text, enumeration, set, a string list and a nested object reached
// through their objects, and two component references with setters.
class TTestControl : public TComponent {
 public:
  // The name set here builds the dotted paths that references are stored as, such as
  // Form1.Panel1.Edit1.
  explicit TTestControl(TComponent* owner, const char* name) : TComponent(owner) { SetName(name); }
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info = [] {
      TClassInfo c("TTestControl", &TComponent::StaticClassInfo());
      c.AddProperty("Caption", tkLString)
          .Access([](const TObject& o) { return Variant::FromAnsi(Self(o).Caption); },
                  [](TObject& o, const Variant& v) { Self(o).Caption = v.ToAnsi(); });
      c.AddProperty("Align", tkEnumeration)
          .Access([](const TObject& o) { return Variant::FromInt32(Self(o).Align); },
                  [](TObject& o, const Variant& v) { Self(o).Align = v.ToInt32(); })
          .Enumeration({"alNone", "alTop", "alClient"});
      c.AddProperty("Anchors", tkSet)
          .Access([](const TObject& o) { return Variant::FromInt32(Self(o).Anchors); },
                  [](TObject& o, const Variant& v) { Self(o).Anchors = v.ToInt32(); });
      // Given without a setter: the store reads and fills the list object itself.
      c.AddProperty("Lines", tkClass)
          .ObjectAccess(TStringList::StaticClassInfo(), [](const TObject& o) -> TObject* { return &Self(o).Lines; });
      c.AddProperty("Font", tkClass)
          .ObjectAccess(TTestFont::StaticClassInfo(), [](const TObject& o) -> TObject* { return &Self(o).Font; });
      c.AddProperty("FocusControl", tkClass)
          .ObjectAccess(TComponent::StaticClassInfo(), [](const TObject& o) -> TObject* { return Self(o).Focus; },
                        [](TObject& o, TObject* v) { Self(o).Focus = static_cast<TComponent*>(v); });
      c.AddProperty("DockSite", tkClass)
          .ObjectAccess(TComponent::StaticClassInfo(), [](const TObject& o) -> TObject* { return Self(o).Dock; },
                        [](TObject& o, TObject* v) { Self(o).Dock = static_cast<TComponent*>(v); });
      return c;
    }();
    return info;
  }
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }
  // Casts away const so one helper serves both the getter and the setter lambdas.
  static TTestControl& Self(const TObject& o) { return const_cast<TTestControl&>(static_cast<const TTestControl&>(o)); }

  std::string Caption;
  int32_t Align = 0;
  int32_t Anchors = 3;
  TStringList Lines;
  TTestFont Font;
  TComponent* Focus = nullptr;
  TComponent* Dock = nullptr;
};

// A form with a panel that holds an edit field.
struct TestForm {
  TTestControl form{nullptr, "Form1"};
  // The panel's owner is the form and the edit's owner is the panel, which gives the name path
  // Form1.Panel1.Edit1.
  TTestControl* panel = new TTestControl(&form, "Panel1");
  TTestControl* edit = new TTestControl(panel, "Edit1");
};

class WregRoots : public zymtest::WregFixture {};

TEST_F(WregRoots, ParameterListValuesGoByFlatName) {
  TzymParamsList saved;
  // Line names use dots, but the list entry is found by the name with the dot turned into an
  // underscore.
  saved.Add("a_b", Variant::FromAnsi("x y"));
  saved.Add("n", Variant::FromInt32(5));
  // The list has no entry 'missing', so nothing is written under Gone.
  EXPECT_TRUE(Store({"a.b,Text", "n,Number", "missing,Gone"}).SaveItems(&saved));
  auto key = Key(kBase);
  EXPECT_EQ(key->ReadString("Text"), "x y");  // variants are not escaped
  EXPECT_EQ(key->ReadString("Number"), "5");
  EXPECT_FALSE(key->ValueExists("Gone"));     // Empty deletes

  TzymParamsList loaded;
  EXPECT_TRUE(Store({"a.b,Text", "n,Number"}).LoadItems(&loaded));
  EXPECT_EQ(loaded.GetValue("a_b").ToAnsi(), "x y");
  EXPECT_EQ(loaded.GetValue("N").ToAnsi(), "5");
}

TEST_F(WregRoots, ComponentTreePropertiesOfEveryKind) {
  // 'Nobody' names no component and 'Edit1' is no property of Panel1, so neither line stores
  // anything; with Anchors deleted, six values remain.
  const auto lines = {"Panel1.Caption,Caption", "Panel1.Align,Align", "Panel1.Lines,Lines", "Panel1.Font.Size,Size",
                      "Panel1.FocusControl,Focus", "Panel1.Anchors,Anchors", "Caption,FormCaption",
                      "Nobody.Caption,Nobody", "Panel1.Edit1.Caption,Not a property path"};
  TestForm saved;
  saved.panel->Caption = "a+b";
  saved.panel->Align = 2;
  saved.panel->Lines.SetText("one\r\n two");
  saved.panel->Font.Size = 12;
  saved.panel->Focus = saved.edit;
  saved.form.Caption = "Main";
  // A stale value under a set property's name, to show that saving deletes it.
  Key(kBase)->WriteString("Anchors", "stale");
  EXPECT_TRUE(Store(lines).SaveItems(&saved.form));

  auto key = Key(kBase);
  EXPECT_EQ(key->ReadString("Caption"), "a%2Bb");
  EXPECT_EQ(key->ReadString("Align"), "alClient");
  // The list is stored as its text with a line break after each line, CR and LF escaped and the
  // leading blank kept.
  EXPECT_EQ(key->ReadString("Lines"), "one%0D%0A two%0D%0A");
  EXPECT_EQ(key->ReadInteger("Size"), 12);
  // A reference is stored as the owner path from the top component down.
  EXPECT_EQ(key->ReadString("Focus"), "Form1.Panel1.Edit1");
  EXPECT_FALSE(key->ValueExists("Anchors"));  // a set is not stored: its value goes
  EXPECT_EQ(key->ReadString("FormCaption"), "Main");
  EXPECT_EQ(key->GetValueNames().size(), 6u);

  TestForm loaded;
  EXPECT_TRUE(Store(lines).LoadItems(&loaded.form));
  EXPECT_EQ(loaded.panel->Caption, "a+b");
  EXPECT_EQ(loaded.panel->Align, 2);
  EXPECT_EQ(loaded.panel->Lines.Text(), "one\r\n two\r\n");
  EXPECT_EQ(loaded.panel->Font.Size, 12);
  EXPECT_EQ(loaded.panel->Focus, loaded.edit);
  EXPECT_EQ(loaded.form.Caption, "Main");
}

TEST_F(WregRoots, ObjectReferencesFromStoredTexts) {
  TestForm form;
  form.panel->Focus = form.edit;
  form.panel->Dock = form.edit;
  auto key = Key(kBase);
  const auto lines = {"Panel1.FocusControl,Focus", "Panel1.DockSite,Dock"};
  // Cases run in order: an unresolvable text leaves the reference as the case before set it, the
  // edit field; a path may start below the form, and both an empty text and '[[Null]]' clear it.
  struct Case {
    const char* stored;  // nullptr: "[[Null]]"
    TComponent* expected;
  } cases[] = {
      {"Form1", &form.form},
      {"Form1.Panel1", form.panel},
      {"Panel1.Edit1", form.edit},
      {"Form1.Nowhere", form.edit},  // does not resolve: unchanged
      {"", nullptr},
      {"[[Null]]", nullptr},
  };
  for (const Case& c : cases) {
    key->WriteString("Focus", c.stored);
    // DockSite gets '[[Null]]' on every pass yet keeps the edit field, unlike FocusControl.
    key->WriteString("Dock", "[[Null]]");
    EXPECT_TRUE(Store(lines).LoadItems(&form.form));
    EXPECT_EQ(form.panel->Focus, c.expected) << c.stored;
    EXPECT_EQ(form.panel->Dock, form.edit);  // a null docking reference is left alone
  }
}

TEST_F(WregRoots, EventsServeVirtualItems) {
  std::vector<std::string> seen;
  Variant received;
  // Called for each non-comment line with the property name and the line's index counting comment
  // lines; an unresolvable path arrives with an empty name and isVirtual set, and claiming it as
  // required text makes the store ask GetValue.
  store_.BeforeProcessItem = [&](TObject* sender, const std::string& name, int index, bool& require, bool& isVirtual,
                                 TTypeKind& type) {
    EXPECT_EQ(sender, &store_);
    seen.push_back(name + "#" + std::to_string(index) + (isVirtual ? " virtual" : ""));
    if (index == 1) {
      require = true;
      type = tkLString;
    }
  };
  // Asked only for the virtual item; the real Caption is read from the control.
  store_.GetValue = [&](TObject*, const std::string&, int index, Variant& value) {
    EXPECT_EQ(index, 1);
    value = Variant::FromAnsi("x+y z");
  };
  store_.SetValue = [&](TObject*, const std::string&, int, const Variant& value) { received = value; };

  TestForm form;
  EXPECT_TRUE(Store({";c", "Ghost.Text,Virtual", "Panel1.Caption,Caption"}).SaveItems(&form.form));
  EXPECT_EQ(seen, (std::vector<std::string>{"#1 virtual", "Caption#2"}));
  // The supplied text is escaped like any other text property.
  EXPECT_EQ(Key(kBase)->ReadString("Virtual"), "x%2By z");
  EXPECT_TRUE(Store({";c", "Ghost.Text,Virtual"}).LoadItems(&form.form));
  // On load the virtual item's stored text reaches SetValue unescaped.
  EXPECT_EQ(received.ToAnsi(), "x+y z");
}

// Values kept by the store's own hooks ("$CUSTOM$").
class TMemoryWreg : public TWreg {
 public:
  // Setting INIFile to '$CUSTOM$' sends every read and write through the two overrides below
  // instead of registry or INI file.
  TMemoryWreg() : TWreg(nullptr) { INIFile = "$CUSTOM$"; }
  void WriteCustomValue(TObject*, const std::string& name, int index, TTypeKind type, const std::string& keyPath,
                        const std::string& valueName, const Variant& value) override {
    // Records one line per written item: name, line index, type code, key path, value name and
    // value text.
    written.push_back(name + "|" + std::to_string(index) + "|" + std::to_string(type) + "|" + keyPath + "|" +
                      valueName + "|" + value.ToAnsi());
  }
  bool ReadCustomValue(TObject*, const std::string&, int, TTypeKind, const std::string&, const std::string& valueName,
                       Variant& value) override {
    // Only Left is reported as found; for every other value the read reports nothing.
    if (valueName != "Left") return false;
    value = Variant::FromInt32(99);
    return true;
  }
  std::vector<std::string> written;
};

TEST_F(WregRoots, CustomStorageGoesThroughTheHooks) {
  TMemoryWreg store;
  store.INIFileSectionPrefix = "DNP";
  zymtest::SetLines(store.Components(), {"Left,Left", "Top,Sub\\Top"});
  TzymParamsList values;
  values.Add("Left", Variant::FromInt32(1));
  values.Add("Top", Variant::FromAnsi("t"));
  EXPECT_TRUE(store.SaveItems(&values));
  // The key path is the section: the prefix joined by a dot to Common for the base and to the
  // subkey name for Sub.
  EXPECT_EQ(store.written, (std::vector<std::string>{"Left|0|12|DNP.Common|Left|1", "Top|1|12|DNP.Sub|Top|t"}));
  EXPECT_TRUE(store.LoadItems(&values));
  EXPECT_EQ(values.GetValue("Left").ToInt32(), 99);
  // Top's read reported nothing, so its earlier value stays, yet the load is true because Left was
  // found.
  EXPECT_EQ(values.GetValue("Top").ToAnsi(), "t");
}

}  // namespace
}  // namespace zym

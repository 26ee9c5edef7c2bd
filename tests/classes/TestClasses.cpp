/*
 * Describes the test classes to the runtime type system. Each StaticClassInfo builds one
 * TClassInfo on its first call, naming the parent class's info, an optional factory that takes the
 * owner, and one property per published field. Each property has getter and setter lambdas that
 * convert between the field and a Variant, so property lookup and form streaming reach the fields
 * only through these accessors. TGadget and TTestModule are added to the class registry during
 * static initialization, so they can be found by name. TTestItem gets no factory and is not
 * registered.
 */
#include "tests/classes/TestClasses.h"

#include "classes/ClassRegistry.h"
#include "classes/Filer.h"

namespace zym::test {
namespace {

// Unchecked static_cast downcasts that shorten TGadget's accessor lambdas; handing them any object
// that is not a TGadget is undefined behaviour.
TGadget& G(TObject& o) { return static_cast<TGadget&>(o); }
const TGadget& G(const TObject& o) { return static_cast<const TGadget&>(o); }

}  // namespace

const TClassInfo& TTestItem::StaticClassInfo() {
  // C++ runs a function-local static initializer once, so every call returns the same TClassInfo.
  // The registry tests compare addresses against that one object.
  static const TClassInfo info = [] {
    // No factory lambda is passed, unlike TGadget and TTestModule; items are made by the factory
    // held in TGadget's Items collection.
    TClassInfo c("TTestItem", &TCollectionItem::StaticClassInfo());
    c.AddProperty("Caption", tkLString)
        .Access([](const TObject& o) { return Variant::FromAnsi(static_cast<const TTestItem&>(o).Caption); },
                [](TObject& o, const Variant& v) { static_cast<TTestItem&>(o).Caption = v.ToAnsi(); });
    c.AddProperty("Width", tkInteger)
        .Access([](const TObject& o) { return Variant::FromInt32(static_cast<const TTestItem&>(o).Width); },
                [](TObject& o, const Variant& v) { static_cast<TTestItem&>(o).Width = v.ToInt32(); })
        .Default(0);
    c.AddProperty("Buddy", tkClass)
        .ObjectAccess(
            TComponent::StaticClassInfo(), [](const TObject& o) -> TObject* { return static_cast<const TTestItem&>(o).Buddy; },
            [](TObject& o, TObject* v) { static_cast<TTestItem&>(o).Buddy = static_cast<TComponent*>(v); });
    return c;
  }();
  return info;
}

// Copies all three fields only when the source is a TTestItem, and hands any other source to the
// base class. Buddy is copied as a pointer, so both items then refer to the same component.
void TTestItem::Assign(const TPersistent* source) {
  const auto* other = DynamicCast<TTestItem>(source);
  if (!other) return TCollectionItem::Assign(source);
  Caption = other->Caption;
  Width = other->Width;
  Buddy = other->Buddy;
}

const TClassInfo& TGadget::StaticClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo c("TGadget", &TComponent::StaticClassInfo(), [](TComponent* owner) { return new TGadget(owner); });
    c.AddProperty("Count", tkInteger)
        .Access([](const TObject& o) { return Variant::FromInt32(G(o).Count); },
                [](TObject& o, const Variant& v) { G(o).Count = v.ToInt32(); })
        .Default(0);
    c.AddProperty("Big", tkInt64)
        .Access([](const TObject& o) { return Variant::FromInt64(G(o).Big); },
                [](TObject& o, const Variant& v) { G(o).Big = v.ToInt64(); })
        .Default(0);
    c.AddProperty("Ratio", tkFloat)
        .Access([](const TObject& o) { return Variant::FromDouble(G(o).Ratio); },
                [](TObject& o, const Variant& v) { G(o).Ratio = v.ToDouble(); });
    c.AddProperty("Caption", tkLString)
        .Access([](const TObject& o) { return Variant::FromAnsi(G(o).Caption); },
                [](TObject& o, const Variant& v) { G(o).Caption = v.ToAnsi(); });
    c.AddProperty("Hint", tkWString)
        .Access([](const TObject& o) { return Variant::FromWide(G(o).Hint); },
                [](TObject& o, const Variant& v) { G(o).Hint = v.ToWide(); });
    c.AddProperty("Align", tkEnumeration)
        .Enumeration({"alNone", "alTop", "alClient"})
        .Access([](const TObject& o) { return Variant::FromInt32(G(o).Align); },
                [](TObject& o, const Variant& v) { G(o).Align = v.ToInt32(); })
        .Default(0);
    // The bool is streamed as an enumeration over the boolean identifiers. The getter maps it to 0
    // or 1, the setter treats any non-zero value as true, and Default(1) matches the field's
    // initial true.
    c.AddProperty("Enabled", tkEnumeration)
        .Enumeration(BooleanIdentifiers())
        .Access([](const TObject& o) { return Variant::FromInt32(G(o).Enabled ? 1 : 0); },
                [](TObject& o, const Variant& v) { G(o).Enabled = v.ToInt32() != 0; })
        .Default(1);
    c.AddProperty("Options", tkSet)
        .Enumeration({"opA", "opB", "opC"})
        .Access([](const TObject& o) { return Variant::FromInt64(G(o).Options); },
                [](TObject& o, const Variant& v) { G(o).Options = v.ToInt64(); })
        .Default(0);
    c.AddProperty("Extra", tkVariant)
        .Access([](const TObject& o) { return G(o).Extra; }, [](TObject& o, const Variant& v) { G(o).Extra = v; });
    // The getter hands out the embedded list itself, with a const_cast because getters receive a
    // const object. The setter copies the given list into it with Assign, so the member is filled
    // in place and never replaced; Items below works the same way.
    c.AddProperty("Lines", tkClass)
        .ObjectAccess(
            TStringList::StaticClassInfo(), [](const TObject& o) -> TObject* { return const_cast<TStringList*>(&G(o).Lines); },
            [](TObject& o, TObject* v) { G(o).Lines.Assign(DynamicCast<TStringList>(v)); });
    c.AddProperty("Buddy", tkClass)
        .ObjectAccess(
            TComponent::StaticClassInfo(), [](const TObject& o) -> TObject* { return G(o).Buddy; },
            [](TObject& o, TObject* v) {
              G(o).Buddy = static_cast<TComponent*>(v);
              // Only a non-null buddy is registered for free notification. TGadget::Notification
              // then clears Buddy when that component is removed, so the pointer does not dangle.
              if (v) G(o).FreeNotification(G(o).Buddy);
            });
    c.AddProperty("Items", tkClass)
        .ObjectAccess(TCollection::StaticClassInfo(),
                      [](const TObject& o) -> TObject* { return const_cast<TCollection*>(&G(o).Items); },
                      [](TObject& o, TObject* v) { G(o).Items.Assign(DynamicCast<TCollection>(v)); });
    c.AddProperty("OnClick", tkMethod)
        .MethodAccess([](const TObject& o) { return G(o).OnClick; },
                      [](TObject& o, const TNotifyEvent& e) { G(o).OnClick = e; });
    // With only a getter given, the property is not writable and SetValue on it throws, as
    // TypeInfoTest expects.
    c.AddProperty("ReadOnlyValue", tkInteger)
        .Access([](const TObject& o) { return Variant::FromInt32(G(o).ReadOnlyValue); })
        .NotStored();
    return c;
  }();
  return info;
}
// The comma operator lets the registration call initialise a bool at namespace scope, so it runs
// before any test looks the class up.
[[maybe_unused]] static const bool gadgetRegistered = (RegisterClass(TGadget::StaticClassInfo()), true);

void TGadget::DefineProperties(TFiler& filer) {
  TComponent::DefineProperties(filer);
  // The last argument is hasData, so an empty Blob is not written. Reading replaces the whole
  // vector with the bytes read.
  filer.DefineBinaryProperty(
      "Blob", [this](const std::vector<uint8_t>& bytes) { Blob = bytes; }, [this] { return Blob; }, !Blob.empty());
}

const TClassInfo& TTestModule::StaticClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo c("TTestModule", &TDataModule::StaticClassInfo(),
                 [](TComponent* owner) { return new TTestModule(owner); });
    // Each call counts one click and records the sender; forms bind events to this method by its
    // name.
    c.AddMethod("ModuleClick", [](TObject& self, TObject* sender) {
      auto& m = static_cast<TTestModule&>(self);
      ++m.clicks;
      m.lastSender = sender;
    });
    // The creation handler the module's own form names, so that the form
    // reads into this class as well (the fuzz target's seed).
    c.AddMethod("zymPluginCreate", [](TObject&, TObject*) {});
    return c;
  }();
  return info;
}
[[maybe_unused]] static const bool moduleRegistered = (RegisterClass(TTestModule::StaticClassInfo()), true);

}  // namespace zym::test

/*
 * Builds the reflection data that the test components publish. Each StaticClassInfo fills a
 * function-local static TClassInfo once, on its first call, names the parent class's info, and
 * then registers properties. Each property is a pair of lambdas, a getter and an optional setter,
 * so any code that walks an object through its class info can read and write these fields without
 * knowing the concrete type. Text fields go through PublishText and nested objects through
 * PublishObject. The other properties are written out by hand where they need a different shape.
 */
#include "tests/localisation/TranslFixtures.h"

namespace zym::test {
namespace {

// Captures a member pointer and casts the generic TObject back to T in both lambdas. When the
// field is a std::u16string it converts through wide Variants, and any other field type converts
// through ANSI. The caller's kind argument has to agree with this choice, for example tkWString
// for Hint and tkLString for Caption.
template <class T, class Field>
void PublishText(TClassInfo& c, const char* name, TTypeKind kind, Field T::*field) {
  c.AddProperty(name, kind).Access(
      [field](const TObject& o) {
        const auto& value = static_cast<const T&>(o).*field;
        if constexpr (std::is_same_v<Field, std::u16string>) return Variant::FromWide(value);
        else return Variant::FromAnsi(value);
      },
      [field](TObject& o, const Variant& v) {
        if constexpr (std::is_same_v<Field, std::u16string>) static_cast<T&>(o).*field = v.ToWide();
        else static_cast<T&>(o).*field = v.ToAnsi();
      });
}

// Publishes no setter, only a pointer to the member object together with the field type's own
// class info. A walker therefore reaches the nested list or collection itself, not a copy of it.
// The const_cast is needed because the getter is handed a const owner.
template <class Field>
void PublishObject(TClassInfo& c, const char* name, Field TWidget::*field) {
  c.AddProperty(name, tkClass)
      .ObjectAccess(Field::StaticClassInfo(), [field](const TObject& o) -> TObject* {
        return &(const_cast<TWidget&>(static_cast<const TWidget&>(o)).*field);
      });
}

}  // namespace

const TClassInfo& TColumn::StaticClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo c("TColumn", &TCollectionItem::StaticClassInfo());
    PublishText(c, "Caption", tkLString, &TColumn::Caption);
    return c;
  }();
  return info;
}

// Registers no properties of its own, so a walker finds nothing in it to translate.
const TClassInfo& TOpaque::StaticClassInfo() {
  static const TClassInfo info("TOpaque", &TPersistent::StaticClassInfo());
  return info;
}

// The name is set only when one is given, so unnamed widgets keep the default name. The tag is
// always set and defaults to 0.
TWidget::TWidget(TComponent* owner, const char* name, int32_t tag) : TComponent(owner) {
  if (name != nullptr) SetName(name);
  SetTag(tag);
}

const TClassInfo& TWidget::StaticClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo c("TWidget", &TComponent::StaticClassInfo());
    PublishText(c, "Caption", tkLString, &TWidget::Caption);
    PublishText(c, "Hint", tkWString, &TWidget::Hint);
    PublishText(c, "Text", tkLString, &TWidget::Text);
    // Gets only a getter, which makes Title read-only for anything writing through the class info.
    c.AddProperty("Title", tkLString).Access([](const TObject& o) {
      return Variant::FromAnsi(static_cast<const TWidget&>(o).Title);
    });
    // Published as tkInteger so that an integer property can be set from outside, such as the
    // BiDiMode that a language file's directive asks for.
    c.AddProperty("BiDiMode", tkInteger)
        .Access([](const TObject& o) { return Variant::FromInt32(static_cast<const TWidget&>(o).BiDiMode); },
                [](TObject& o, const Variant& v) { static_cast<TWidget&>(o).BiDiMode = v.ToInt32(); });
    c.AddProperty("Value", tkVariant)
        .Access([](const TObject& o) { return static_cast<const TWidget&>(o).Value; },
                [](TObject& o, const Variant& v) { static_cast<TWidget&>(o).Value = v; });
    PublishObject(c, "Items", &TWidget::Items);
    PublishObject(c, "Lines", &TWidget::Lines);
    PublishObject(c, "Columns", &TWidget::Columns);
    PublishObject(c, "Opaque", &TWidget::Opaque);
    return c;
  }();
  return info;
}

}  // namespace zym::test

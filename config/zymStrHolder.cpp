#include "config/zymStrHolder.h"

#include "config/zymStrHolderCodec.h"
#include "classes/ClassRegistry.h"
#include "classes/Filer.h"
#include "classes/SameText.h"
#include "classes/StreamReader.h"
#include "classes/StreamWriter.h"

namespace zym {
namespace {

TzymStrHolder& Holder(TObject& o) { return static_cast<TzymStrHolder&>(o); }
const TzymStrHolder& Holder(const TObject& o) { return static_cast<const TzymStrHolder&>(o); }

}  // namespace

const TClassInfo& TzymStrHolder::StaticClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo c("TzymStrHolder", &TComponent::StaticClassInfo(),
                 [](TComponent* owner) { return new TzymStrHolder(owner); });
    c.AddProperty("Capacity", tkInteger)
        .Access([](const TObject& o) { return Variant::FromInt32(Holder(o).Capacity()); },
                [](TObject& o, const Variant& v) { Holder(o).SetCapacity(v.ToInt32()); })
        .Default(0);
    c.AddProperty("Duplicates", tkEnumeration)
        .Enumeration({"dupIgnore", "dupAccept", "dupError"})
        .Access([](const TObject& o) { return Variant::FromInt32(Holder(o).Duplicates()); },
                [](TObject& o, const Variant& v) { Holder(o).SetDuplicates(static_cast<TDuplicates>(v.ToInt32())); })
        .Default(dupIgnore);
    c.AddProperty("KeyString", tkLString)
        .Access([](const TObject& o) { return Variant::FromAnsi(Holder(o).KeyString()); },
                [](TObject& o, const Variant& v) { Holder(o).SetKeyString(v.ToAnsi()); });
    c.AddProperty("Sorted", tkEnumeration)
        .Enumeration(BooleanIdentifiers())
        .Access([](const TObject& o) { return Variant::FromInt32(Holder(o).Sorted() ? 1 : 0); },
                [](TObject& o, const Variant& v) { Holder(o).SetSorted(v.ToInt32() != 0); })
        .Default(0);
    // The lines travel in StrData, never as Strings.Strings.
    c.AddProperty("Strings", tkClass)
        .ObjectAccess(
            TStringList::StaticClassInfo(), [](const TObject& o) -> TObject* { return const_cast<TStringList*>(&Holder(o).Strings()); },
            [](TObject& o, TObject* v) { Holder(o).SetStrings(DynamicCast<TStringList>(v)); })
        .NotStored();
    c.AddProperty("OnChange", tkMethod)
        .MethodAccess([](const TObject& o) { return Holder(o).OnChange; },
                      [](TObject& o, const TNotifyEvent& e) { Holder(o).OnChange = e; });
    c.AddProperty("OnChanging", tkMethod)
        .MethodAccess([](const TObject& o) { return Holder(o).OnChanging; },
                      [](TObject& o, const TNotifyEvent& e) { Holder(o).OnChanging = e; });
    return c;
  }();
  return info;
}
[[maybe_unused]] static const bool registered = (RegisterClass(TzymStrHolder::StaticClassInfo()), true);

TzymStrHolder::TzymStrHolder(TComponent* owner) : TComponent(owner) {
  strings_.OnChanging = TNotifyEvent([this](TObject*) {
    if (!IsLoading() && OnChanging) OnChanging(this);
  });
  strings_.OnChange = TNotifyEvent([this](TObject*) {
    if (!IsLoading() && OnChange) OnChange(this);
  });
}

TzymStrHolder::~TzymStrHolder() {
  strings_.OnChange = {};
  strings_.OnChanging = {};
}

void TzymStrHolder::SetStrings(const TStringList* lines) {
  if (lines == &strings_) return;
  strings_.Assign(lines);
}

void TzymStrHolder::Assign(const TPersistent* source) {
  if (const auto* list = DynamicCast<TStringList>(source)) return SetStrings(list);
  if (const auto* holder = DynamicCast<TzymStrHolder>(source)) return SetStrings(&holder->strings_);
  TComponent::Assign(source);
}

void TzymStrHolder::AssignTo(TPersistent& dest) const {
  if (auto* list = DynamicCast<TStringList>(&dest)) return list->Assign(&strings_);
  TComponent::AssignTo(dest);
}

void TzymStrHolder::ReadStrData(TReader& reader) {
  strings_.BeginUpdate();
  try {
    reader.ReadListBegin();
    if (!reader.EndOfList()) key_ = reader.ReadString();
    strings_.Clear();
    while (!reader.EndOfList()) strings_.Add(DecodeStrHolderLine(reader.ReadString(), key_, version_));
    reader.ReadListEnd();
  } catch (...) {
    strings_.EndUpdate();
    throw;
  }
  strings_.EndUpdate();
}

void TzymStrHolder::WriteStrData(TWriter& writer) const {
  writer.WriteListBegin();
  writer.WriteString(key_);
  for (int i = 0; i < strings_.Count(); ++i) writer.WriteString(EncodeStrHolderLine(strings_[i], key_));
  writer.WriteListEnd();
}

bool TzymStrHolder::StrDataDiffers(const TPersistent* ancestor) const {
  const auto* other = DynamicCast<TzymStrHolder>(ancestor);
  if (!other) return strings_.Count() > 0 || !key_.empty();
  if (other->key_ != key_ || other->strings_.Count() != strings_.Count()) return true;
  for (int i = 0; i < strings_.Count(); ++i)
    if (!SameText(other->strings_[i], strings_[i])) return true;
  return false;
}

void TzymStrHolder::DefineProperties(TFiler& filer) {
  TComponent::DefineProperties(filer);
  filer.DefineProperty(
      "InternalVer", [this](TReader& r) { version_ = r.ReadInteger(); },
      [](TWriter& w) { w.WriteInteger(kStrHolderVersion); }, filer.Ancestor() == nullptr);
  filer.DefineProperty(
      "StrData", [this](TReader& r) { ReadStrData(r); }, [this](TWriter& w) { WriteStrData(w); },
      StrDataDiffers(filer.Ancestor()));
}

}  // namespace zym

/*
 * Serialises a root component and everything it owns into a form stream through one TWriter.
 * WriteRootComponent builds a FormWriter, which writes the signature and then the root. The root
 * is the only component whose children are written, and it lists each component it owns as a
 * sibling object. For each object, the stored published properties go through WriteProperty by
 * kind, and then the object's DefineProperties calls back into DefineProperty and
 * DefineBinaryProperty. The shared prefix_ field carries dotted names for sub-objects and is saved
 * and restored around each nesting, so it is empty again when a component finishes.
 */
#include "classes/FormWriter.h"

#include <string>

#include "base/zymFormat.h"
#include "classes/ClassesErrors.h"
#include "classes/Collection.h"
#include "classes/Component.h"
#include "classes/Filer.h"
#include "classes/StreamWriter.h"

namespace zym {
namespace {

// Being a filer lets DefineProperties overrides write through the same writer and prefix as the
// published properties.
class FormWriter : public TFiler {
 public:
  explicit FormWriter(const TComponent& root) : root_(root) {}

  std::vector<uint8_t> WriteRoot() {
    // The signature comes first so that a reader's ReadSignature finds it at offset zero.
    w_.WriteSignature();
    WriteComponent(root_);
    return w_.TakeData();
  }

  void DefineProperty(std::string_view name, const ReadProc&, const WriteProc& write, bool hasData) override {
    // A property reporting no data writes nothing, not even its name. Otherwise the name carries
    // the current prefix, so a defined property of a sub-object is written as "Sub.Name".
    if (!hasData) return;
    w_.WriteStr(prefix_ + std::string(name));
    write(w_);
  }
  void DefineBinaryProperty(std::string_view name, const ReadBinaryProc&, const WriteBinaryProc& write,
                            bool hasData) override {
    if (!hasData) return;
    w_.WriteStr(prefix_ + std::string(name));
    w_.WriteBinary(write());
  }

 private:
  void WriteComponent(const TComponent& c);
  void WriteProperties(const TPersistent& instance);
  void WriteProperty(const TPersistent& instance, const TPropInfo& prop);
  void WriteObjectProperty(const TPersistent& instance, const TPropInfo& prop);
  void WriteCollection(const TCollection& collection);
  void WriteVariant(const Variant& v);
  std::string ReferencePath(const TComponent& target) const;

  const TComponent& root_;
  TWriter w_;
  std::string prefix_;
};

// Object layout: class name, object name, property pairs, a list end, then child objects and a
// second list end. Only the root writes children, so a component it owns that owns others still
// gets an empty child list.
void FormWriter::WriteComponent(const TComponent& c) {
  w_.WriteStr(c.ClassName());
  w_.WriteStr(c.Name());
  WriteProperties(c);
  w_.WriteListEnd();
  if (&c == &root_)
    for (int i = 0; i < root_.ComponentCount(); ++i) WriteComponent(*root_.Components(i));
  w_.WriteListEnd();
}

void FormWriter::WriteProperties(const TPersistent& instance) {
  // Stored() filters the published properties before the per-kind default checks in WriteProperty.
  for (const TPropInfo* prop : instance.ClassType().Properties())
    if (prop->Stored()) WriteProperty(instance, *prop);
  // DefineProperties belongs to the object; writing does not change it.
  const_cast<TPersistent&>(instance).DefineProperties(*this);
}

void FormWriter::WriteProperty(const TPersistent& instance, const TPropInfo& prop) {
  const std::string name = prefix_ + prop.Name();
  switch (prop.Kind()) {
    case tkInteger: case tkInt64: case tkEnumeration: case tkSet: {
      const int64_t value = prop.GetValue(instance).ToInt64();
      // Integer-like kinds are skipped when they equal the declared default. With no default,
      // every value is written, zero included.
      if (prop.HasDefault() && value == prop.DefaultValue()) return;
      w_.WriteStr(name);
      if (prop.Kind() == tkEnumeration) {
        w_.WriteIdent(prop.GetEnumName(instance));
      } else if (prop.Kind() == tkSet) {
        std::vector<std::string> ids;
        // Bit i of the value names Identifiers()[i], for at most 64 bits: value 5 writes the first
        // and third identifiers.
        for (size_t i = 0; i < prop.Identifiers().size() && i < 64; ++i)
          if (value & (int64_t{1} << i)) ids.push_back(prop.Identifiers()[i]);
        w_.WriteSet(ids);
      } else {
        w_.WriteInteger(value);
      }
      return;
    }
    case tkFloat: {
      const double value = prop.GetValue(instance).ToDouble();
      // Floats are not compared with a declared default; zero alone is left out.
      if (value == 0.0) return;
      w_.WriteStr(name);
      w_.WriteFloat(value);
      return;
    }
    case tkChar: case tkString: case tkLString: case tkWChar: case tkWString: {
      const std::u16string value = prop.GetValue(instance).ToWide();
      // Empty text is left out; other text goes through WriteWideString, which picks the narrowest
      // tag its characters allow.
      if (value.empty()) return;
      w_.WriteStr(name);
      w_.WriteWideString(value);
      return;
    }
    case tkVariant: {
      const Variant value = prop.GetValue(instance);
      if (value.IsEmpty()) return;
      w_.WriteStr(name);
      WriteVariant(value);
      return;
    }
    case tkMethod: {
      const TNotifyEvent event = prop.GetMethod(instance);
      // Only the bound method's name is written, as an identifier.
      if (!event.Method()) return;  // bound in code: nothing a form can name
      w_.WriteStr(name);
      w_.WriteIdent(event.Method()->Name);
      return;
    }
    case tkClass: WriteObjectProperty(instance, prop); return;
    default: return;
  }
}

void FormWriter::WriteVariant(const Variant& v) {
  switch (v.Type()) {
    case varNull: w_.WriteValue(vaNull); return;
    case varBoolean: w_.WriteBoolean(v.ToBool()); return;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: w_.WriteInteger(v.ToInt32()); return;
    case varLongWord: case varInt64: w_.WriteInteger(v.ToInt64()); return;
    case varSingle: case varDouble: w_.WriteFloat(v.ToDouble()); return;
    // Currency goes out as its raw scaled integer, not as a float.
    case varCurrency: w_.WriteCurrency(v.Raw().VCurrency); return;
    case varDate: w_.WriteDate(v.ToDate()); return;
    // Any other variant type falls back to its text form.
    default: w_.WriteWideString(v.ToWide()); return;
  }
}

std::string FormWriter::ReferencePath(const TComponent& target) const {
  // The root itself, or a component the root owns, is named bare. Otherwise one owner level is
  // added, so Button1 owned by Frame1 becomes "Frame1.Button1".
  if (&target == &root_ || target.Owner() == &root_) return target.Name();
  return target.Owner() ? target.Owner()->Name() + "." + target.Name() : target.Name();
}

void FormWriter::WriteObjectProperty(const TPersistent& instance, const TPropInfo& prop) {
  const TObject* value = prop.GetObject(instance);
  if (!value) return;
  // A component-valued property is written as a name reference, never as a nested object.
  if (const auto* component = DynamicCast<TComponent>(value)) {
    w_.WriteStr(prefix_ + prop.Name());
    w_.WriteIdent(ReferencePath(*component));
    return;
  }
  if (const auto* collection = DynamicCast<TCollection>(value)) {
    // An empty collection is left out entirely.
    if (collection->Count() == 0) return;
    w_.WriteStr(prefix_ + prop.Name());
    WriteCollection(*collection);
    return;
  }
  // A plain persistent sub-object writes no header of its own. Its properties join the owner's
  // list under the dotted prefix, which is restored afterwards so that later properties are not
  // prefixed.
  if (const auto* persistent = DynamicCast<TPersistent>(value)) {
    // A sub-object's own values go under dotted names ("Items.Strings").
    const std::string saved = prefix_;
    prefix_ += prop.Name() + ".";
    WriteProperties(*persistent);
    prefix_ = saved;
  }
}

void FormWriter::WriteCollection(const TCollection& collection) {
  // The prefix is cleared so item properties use bare names even when the collection sits under a
  // sub-object. Each item is a list of name/value pairs with no order value before it, and the
  // final list end closes the collection.
  w_.WriteValue(vaCollection);
  const std::string saved = prefix_;
  prefix_.clear();
  for (int i = 0; i < collection.Count(); ++i) {
    w_.WriteListBegin();
    WriteProperties(*collection.Items(i));
    w_.WriteListEnd();
  }
  prefix_ = saved;
  w_.WriteListEnd();
}

}  // namespace

std::vector<uint8_t> WriteRootComponent(const TComponent& root) {
  FormWriter writer(root);
  return writer.WriteRoot();
}

}  // namespace zym

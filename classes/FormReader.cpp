/*
 * Reads a binary form stream into a root component: signature and root header, the root's
 * properties, then nested component headers with their properties, each list closed by an end
 * marker. Properties are set through published property info or, failing that, through the
 * object's DefineProperties, for which the reader acts as the TFiler. Component references become
 * fixups resolved after the whole stream; only then is Loaded called on every component read,
 * while a failure clears their loading flag instead.
 */
#include "classes/FormReader.h"

#include <vector>

#include "base/zymFormat.h"
#include "classes/ClassRegistry.h"
#include "classes/ClassesErrors.h"
#include "classes/Collection.h"
#include "classes/Component.h"
#include "classes/Filer.h"
#include "classes/SameText.h"
#include "classes/StreamReader.h"

namespace zym {
namespace {

struct ObjectHeader {
  uint8_t flags = 0;
  std::string className;
  std::string name;
};

// A component reference is resolved after the whole stream is read, because
// it may name a component that comes later.
struct Fixup {
  TPersistent* instance;
  const TPropInfo* prop;
  // The name as stored: a component of the root, or "Module.Component" for one found through the
  // global finders.
  std::string path;
};

class FormReader : public TFiler {
 public:
  explicit FormReader(std::span<const uint8_t> stream) : r_(stream) {}

  void ReadRoot(TComponent& root);
  ObjectHeader PeekRootHeader();

  // Reads the value only for the first definition whose name matches the wanted one, ignoring
  // case; the write procedure and hasData matter only to a writer.
  void DefineProperty(std::string_view name, const ReadProc& read, const WriteProc&, bool) override {
    if (!defined_ && SameText(name, wanted_)) {
      defined_ = true;
      read(r_);
    }
  }
  void DefineBinaryProperty(std::string_view name, const ReadBinaryProc& read, const WriteBinaryProc&,
                            bool) override {
    if (!defined_ && SameText(name, wanted_)) {
      defined_ = true;
      read(r_.ReadBinary());
    }
  }

 private:
  ObjectHeader ReadHeader();
  void ReadProperties(TPersistent& instance, const std::string& owner, int depth);
  void ReadProperty(TPersistent& instance, const std::string& path, int depth);
  void ReadPropValue(TPersistent& instance, const TPropInfo& prop, int depth);
  void ReadObjectValue(TPersistent& instance, const TPropInfo& prop, int depth);
  void ReadCollection(TCollection& collection, const std::string& owner, int depth);
  Variant ReadVariant();
  int64_t ReadSetValue(const TPropInfo& prop);
  void ReadComponent(int depth);
  TComponent* ComponentFor(const ObjectHeader& h);
  TComponent* ResolvePath(const std::string& path) const;
  void ResolveFixups();
  void CheckDepth(int depth) const;
  static void NameFromStream(TComponent& c, const std::string& name);
  std::string Describe(const TPersistent& instance) const;

  TReader r_;
  TComponent* root_ = nullptr;
  // Every component read, root first, in the order Loaded is later called.
  std::vector<TComponent*> loaded_;
  std::vector<Fixup> fixups_;
  // wanted_ and defined_ are set by ReadProperty just before an object announces its defined
  // properties.
  std::string wanted_;
  bool defined_ = false;
};

void FormReader::CheckDepth(int depth) const {
  // Root properties are read at depth 0, a top-level component at 1; collections and nested
  // components each add one.
  if (depth > TReader::kMaxNesting) r_.Error(Format("objects nested deeper than %d levels", TReader::kMaxNesting));
}

ObjectHeader FormReader::ReadHeader() {
  ObjectHeader h;
  // A first byte with high nibble F is a flags prefix whose low nibble holds the flags; otherwise
  // the header starts with the class name.
  if ((r_.PeekByte() & 0xF0) == 0xF0) {
    h.flags = r_.ReadByte() & 0x0F;
    // The position is still read so the class name after it is read from the right place.
    if (h.flags & ffChildPos) r_.ReadInteger();  // position among the parent's children: not kept
  }
  h.className = r_.ReadStr();
  h.name = r_.ReadStr();
  if (h.className.empty()) r_.Error("an object without a class name");
  return h;
}

ObjectHeader FormReader::PeekRootHeader() {
  // Reads on a copy of the reader's state and restores it, so a later read starts again at the
  // signature.
  const TReader start = r_;
  r_.ReadSignature();
  ObjectHeader h = ReadHeader();
  r_ = start;
  return h;
}

void FormReader::NameFromStream(TComponent& c, const std::string& name) {
  try {
    c.SetName(name);
  } catch (const EComponentError& e) {
    // Rewrapped as EReadError so ReadProperties passes it through unchanged and callers see a
    // stream error.
    throw EReadError(Format("Invalid form stream: %s", e.what()));
  }
}

std::string FormReader::Describe(const TPersistent& instance) const {
  if (const auto* c = DynamicCast<TComponent>(&instance)) return c->Name().empty() ? c->ClassName() : c->Name();
  return instance.ClassName();
}

void FormReader::ReadRoot(TComponent& root) {
  root_ = &root;
  r_.ReadSignature();
  const ObjectHeader h = ReadHeader();  // the root's class is the caller's choice
  try {
    root.SetLoading(true);
    loaded_.push_back(&root);
    // A root already named as in the stream, ignoring case, keeps its name; otherwise, if the
    // owner already has "Module1", the loop tries "Module1_1", "Module1_2" and so on.
    if (!h.name.empty() && !SameText(root.Name(), h.name)) {
      // A second instance under the same owner gets a unique name.
      std::string name = h.name;
      for (int i = 1; root.Owner() && root.Owner()->FindComponent(name) && root.Owner()->FindComponent(name) != &root; ++i)
        name = h.name + "_" + std::to_string(i);
      NameFromStream(root, name);
    }
    ReadProperties(root, Describe(root), 0);
    while (!r_.EndOfList()) ReadComponent(1);
    r_.ReadListEnd();
    ResolveFixups();
  } catch (...) {
    for (TComponent* c : loaded_) c->SetLoading(false);
    throw;
  }
  // Loaded runs only after every component and every fixup succeeded.
  for (TComponent* c : loaded_) c->Loaded();
}

// Errors of the stream's structure (EReadError from the value reader) name
// the offset; errors of meaning (a bad identifier, a missing method) are
// given the object and property they concern here.
void FormReader::ReadProperties(TPersistent& instance, const std::string& owner, int depth) {
  while (!r_.EndOfList()) {
    const std::string path = r_.ReadStr();
    try {
      ReadProperty(instance, path, depth);
    } catch (const EReadError&) {
      // Already a stream error, passed on as is so its message is not wrapped twice.
      throw;
    } catch (const EzymError& e) {
      throw EReadError(Format("Error reading %s.%s: %s", owner.c_str(), path.c_str(), e.what()));
    }
  }
  r_.ReadListEnd();
}

void FormReader::ReadProperty(TPersistent& instance, const std::string& path, int depth) {
  // "Items.Strings": every segment but the last names an object property.
  TPersistent* target = &instance;
  size_t start = 0;
  for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', start)) {
    const std::string segment = path.substr(start, dot - start);
    const TPropInfo* prop = target->FindProperty(segment);
    // A segment that is not an object property, or whose object is null, stops reading with
    // EReadError.
    TPersistent* sub = prop && prop->Kind() == tkClass ? DynamicCast<TPersistent>(prop->GetObject(*target)) : nullptr;
    if (!sub) r_.Error(Format("property %s of %s is no object (in %s)", segment.c_str(), Describe(*target).c_str(), path.c_str()));
    target = sub;
    start = dot + 1;
  }
  const std::string name = path.substr(start);
  // Published properties are tried first; only a name none of them has goes to DefineProperties.
  if (const TPropInfo* prop = target->FindProperty(name)) {
    ReadPropValue(*target, *prop, depth);
    return;
  }
  wanted_ = name;
  defined_ = false;
  // The object announces its defined properties; the matching one reads its value and sets
  // defined_.
  target->DefineProperties(*this);
  if (!defined_)
    r_.Error(Format("property %s does not exist in %s (%s)", path.c_str(), Describe(instance).c_str(),
                    target->ClassName().c_str()));
}

void FormReader::ReadPropValue(TPersistent& instance, const TPropInfo& prop, int depth) {
  switch (prop.Kind()) {
    case tkInteger: prop.SetValue(instance, Variant::FromInt32(r_.ReadInteger())); break;
    case tkInt64: prop.SetValue(instance, Variant::FromInt64(r_.ReadInt64())); break;
    case tkFloat: prop.SetValue(instance, Variant::FromDouble(r_.ReadFloat())); break;
    case tkChar: case tkString: case tkLString: prop.SetValue(instance, Variant::FromAnsi(r_.ReadString())); break;
    case tkWChar: case tkWString: prop.SetValue(instance, Variant::FromWide(r_.ReadWideString())); break;
    case tkEnumeration: prop.SetEnumName(instance, r_.ReadIdent()); break;
    case tkSet: prop.SetValue(instance, Variant::FromInt64(ReadSetValue(prop))); break;
    case tkVariant: prop.SetValue(instance, ReadVariant()); break;
    case tkClass: ReadObjectValue(instance, prop, depth); break;
    case tkMethod: {
      const std::string method = r_.ReadIdent();
      // "nil" clears the event; any other name must be a method of the root, and the handler is
      // bound to the root.
      if (SameText(method, "nil")) {
        prop.SetMethod(instance, TNotifyEvent());
        break;
      }
      const TMethodInfo* info = root_->MethodAddress(method);
      if (!info) throw EPropertyError(Format("method %s not found in %s", method.c_str(), root_->ClassName().c_str()));
      prop.SetMethod(instance, TNotifyEvent(root_, info));
      break;
    }
    default:
      throw EPropertyError(Format("property %s has a kind (%d) that forms cannot hold", prop.Name().c_str(), prop.Kind()));
  }
}

int64_t FormReader::ReadSetValue(const TPropInfo& prop) {
  int64_t bits = 0;
  // Each identifier sets the bit of its index, e.g. indices 0 and 2 give 5; indices beyond 63 do
  // not fit the 64-bit value and are rejected.
  for (const std::string& id : r_.ReadSet()) {
    const int index = prop.IdentifierIndex(id);
    if (index < 0 || index > 63) throw EPropertyError(Format("%s is no element of %s", id.c_str(), prop.Name().c_str()));
    bits |= int64_t{1} << index;
  }
  return bits;
}

Variant FormReader::ReadVariant() {
  // Nil and null only consume their marker; every string kind becomes a wide string.
  switch (r_.NextValue()) {
    case vaNil: r_.ReadValue(); return Variant();
    case vaNull: r_.ReadValue(); return Variant::Null();
    case vaFalse: case vaTrue: return Variant::FromBool(r_.ReadBoolean());
    case vaInt8: case vaInt16: case vaInt32: return Variant::FromInt32(r_.ReadInteger());
    case vaInt64: return Variant::FromInt64(r_.ReadInt64());
    case vaExtended: case vaDouble: case vaSingle: return Variant::FromDouble(r_.ReadFloat());
    case vaCurrency: return Variant::FromCurrency(r_.ReadCurrency());
    case vaDate: return Variant::FromDate(r_.ReadDate());
    case vaString: case vaLString: case vaWString: case vaUTF8String: return Variant::FromWide(r_.ReadWideString());
    default: throw EPropertyError(Format("a variant cannot hold %s", ValueTypeName(r_.NextValue())));
  }
}

void FormReader::ReadObjectValue(TPersistent& instance, const TPropInfo& prop, int depth) {
  switch (r_.NextValue()) {
    case vaNil:
      r_.ReadValue();
      prop.SetObject(instance, nullptr);
      return;
    case vaIdent:
      fixups_.push_back(Fixup{&instance, &prop, r_.ReadIdent()});
      return;
    case vaCollection: {
      // The collection object must already exist; the stream only refills its items.
      auto* collection = DynamicCast<TCollection>(prop.GetObject(instance));
      if (!collection) throw EPropertyError(Format("property %s holds no collection", prop.Name().c_str()));
      r_.ReadValue();
      ReadCollection(*collection, Describe(instance) + "." + prop.Name(), depth + 1);
      return;
    }
    default:
      throw EPropertyError(Format("an object property cannot hold %s", ValueTypeName(r_.NextValue())));
  }
}

void FormReader::ReadCollection(TCollection& collection, const std::string& owner, int depth) {
  CheckDepth(depth);
  // Reading a collection again drops its items, and with them any reference
  // still waiting to be resolved on one of them.
  std::erase_if(fixups_, [&](const Fixup& f) {
    const auto* item = DynamicCast<TCollectionItem>(f.instance);
    return item && item->Collection() == &collection;
  });
  collection.Clear();
  while (!r_.EndOfList()) {
    // When the next value is not the list opener, an integer order value comes first and is read
    // and dropped.
    if (r_.NextValue() != vaList) r_.ReadInteger();  // the item's order value: items keep stream order
    r_.ReadListBegin();
    TCollectionItem* item = collection.Add();
    // Errors then name the item by owner and index, e.g. Columns[2] for the third.
    ReadProperties(*item, owner + "[" + std::to_string(item->Index()) + "]", depth);
  }
  r_.ReadListEnd();
}

TComponent* FormReader::ComponentFor(const ObjectHeader& h) {
  // An unnamed header never matches, because FindComponent returns null for an empty name, so such
  // components are always created.
  if (TComponent* existing = root_->FindComponent(h.name)) {
    const TClassInfo* declared = GetClass(h.className);
    // The existing component is accepted when its class name equals the declared one, or when the
    // declared class is registered and it inherits from it.
    if (!SameText(existing->ClassName(), h.className) && !(declared && existing->InheritsFrom(*declared)))
      throw EReadError(Format("Invalid form stream: component %s is a %s, the stream declares a %s", h.name.c_str(),
                              existing->ClassName().c_str(), h.className.c_str()));
    return existing;
  }
  if (h.flags & ffInherited)
    throw EReadError(Format("Invalid form stream: ancestor for '%s' not found", h.name.c_str()));
  const TClassInfo& type = FindClass(h.className);
  TComponent* created = type.Create(root_);  // owned by the root from here on
  NameFromStream(*created, h.name);
  return created;
}

void FormReader::ReadComponent(int depth) {
  CheckDepth(depth);
  const ObjectHeader h = ReadHeader();
  TComponent* c = ComponentFor(h);
  c->SetLoading(true);
  loaded_.push_back(c);
  // The reading flag covers only this component's own properties and is cleared even when they
  // fail; the loading flag stays until Loaded or the cleanup in ReadRoot.
  c->SetReading(true);
  try {
    ReadProperties(*c, h.name.empty() ? h.className : h.name, depth);
  } catch (...) {
    c->SetReading(false);
    throw;
  }
  c->SetReading(false);
  // Nested objects (a control's children) are owned by the root too.
  while (!r_.EndOfList()) ReadComponent(depth + 1);
  r_.ReadListEnd();
}

TComponent* FormReader::ResolvePath(const std::string& path) const {
  const size_t dot = path.find('.');
  // A plain name is the root itself or one of its components; a dotted name looks up its first
  // part as the root or through FindGlobalComponent, then the rest among that component's owned
  // components.
  if (dot == std::string::npos) {
    if (SameText(path, root_->Name())) return root_;
    return root_->FindComponent(path);
  }
  const std::string first = path.substr(0, dot);
  TComponent* top = SameText(first, root_->Name()) ? root_ : FindGlobalComponent(first);
  return top ? top->FindComponent(path.substr(dot + 1)) : nullptr;
}

void FormReader::ResolveFixups() {
  // In the order recorded; the first reference that cannot be found stops reading with EReadError.
  for (const Fixup& f : fixups_) {
    TComponent* target = ResolvePath(f.path);
    if (!target)
      throw EReadError(Format("Error reading %s.%s: component %s not found", Describe(*f.instance).c_str(),
                              f.prop->Name().c_str(), f.path.c_str()));
    f.prop->SetObject(*f.instance, target);
  }
}

}  // namespace

void ReadRootComponent(std::span<const uint8_t> stream, TComponent& root) {
  FormReader reader(stream);
  reader.ReadRoot(root);
}

std::unique_ptr<TComponent> CreateComponentFromStream(std::span<const uint8_t> stream, TComponent* owner) {
  // A separate reader only peeks at the root header for its class name, so the second read starts
  // at the stream's beginning.
  FormReader probe(stream);
  const TClassInfo& type = FindClass(probe.PeekRootHeader().className);
  // If reading throws, the unique_ptr deletes the root, whose destructor takes it out of the
  // owner's list and frees whatever the stream created under it.
  std::unique_ptr<TComponent> root(type.Create(owner));
  ReadRootComponent(stream, *root);
  return root;
}

}  // namespace zym

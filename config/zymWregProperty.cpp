/*
 * Resolves an item line's property path against its root and converts between property values and
 * stored values. ResolveProperty chooses by root kind: parameter lists and option objects take the
 * path flattened with "_" as one name, while component roots are walked segment by segment.
 * GetPropertyValue and SetPropertyValue look the target's property up again by name and act on the
 * kind found during resolution: text goes through EncodeStoredText or DecodeStoredText,
 * enumerations are stored by name, and object references as string-list text or a component owner
 * path.
 */
#include "config/zymWregProperty.h"

#include <vector>

#include "common/zymParamLst.h"
#include "config/ProxyCodeCustomObject.h"
#include "config/zymStoredText.h"
#include "classes/Component.h"
#include "classes/SameText.h"
#include "classes/StringList.h"

namespace zym {

namespace {

// "a..b" yields an empty middle part, and an empty path yields one empty part.
std::vector<std::string> SplitDots(std::string_view path) {
  std::vector<std::string> parts;
  size_t pos = 0;
  for (;;) {
    size_t dot = path.find('.', pos);
    parts.emplace_back(path.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos));
    if (dot == std::string_view::npos) return parts;
    pos = dot + 1;
  }
}

std::string FlatName(std::string_view path) {
  std::string flat(path);
  for (char& c : flat)
    if (c == '.') c = '_';
  return flat;
}

// Walks owned components and object properties, one path segment at a time.
TWregTarget ResolveInComponent(TObject* root, const std::vector<std::string>& segments) {
  TWregTarget result;
  TObject* current = root;
  size_t next = 0;
  // With two or more segments the first must name a component owned by the root, so
  // "Panel1.Font.Size" finds Panel1 first, then walks Font and Size as properties; a single
  // segment is a property of the root itself.
  if (segments.size() >= 2) {
    auto* component = DynamicCast<TComponent>(root);
    TComponent* owned = component ? component->FindComponent(segments[0]) : nullptr;
    if (!owned) return result;
    current = owned;
    next = 1;
  }
  TTypeKind type = tkUnknown;
  while (next < segments.size()) {
    const std::string& name = segments[next++];
    const TPropInfo* prop = current->FindProperty(name);
    // A missing property still yields a found target, holding the object and name but the kind of
    // the segment before it, which is tkUnknown for the first property.
    result = {current, nullptr, name, type};
    if (!prop) return result;
    type = prop->Kind();
    result.type = type;
    // The walk stops at a property that is not an object, ignoring later segments:
    // "Panel1.Width.X" resolves to Width.
    if (next == segments.size() || type != tkClass) return result;
    current = prop->GetObject(*current);
    // An object property holding nothing partway along makes the whole target not found.
    if (!current) return {};
  }
  return result;
}

// Component names from the outermost owner down to the component.
std::string OwnerPath(const TComponent* component) {
  std::string path;
  // An owner chain A, B, C, with C the component, gives "A.B.C".
  for (const TComponent* c = component; c; c = c->Owner()) path = path.empty() ? c->Name() : c->Name() + "." + path;
  return path;
}

// A stored owner path names the look-up component itself somewhere along
// the way (its own owners come first); the search starts below it.
TComponent* FindByPath(TComponent* lookup, std::string_view path) {
  if (!lookup) return nullptr;
  std::vector<std::string> segments = SplitDots(path);
  size_t first = 0;
  // The last segment equal to the look-up component's own non-empty name decides the start: in
  // "Main.Form1.Edit1" with look-up Form1, only Edit1 is searched; if the name is the last
  // segment, the look-up component itself is returned.
  for (size_t i = 0; i < segments.size(); ++i)
    if (SameText(segments[i], lookup->Name()) && !lookup->Name().empty()) first = i + 1;
  TComponent* current = lookup;
  // Any segment without a matching owned component ends the search with null.
  for (size_t i = first; i < segments.size() && current; ++i) current = current->FindComponent(segments[i]);
  return current;
}

Variant GetObjectValue(const TPropInfo& prop, const TObject& obj, bool encode) {
  TObject* value = prop.GetObject(obj);
  // String lists are stored as their text, components by owner path; any other object gives Null.
  if (auto* strings = DynamicCast<TStringList>(value))
    return Variant::FromAnsi(encode ? EncodeStoredText(strings->Text()) : strings->Text());
  if (auto* component = DynamicCast<TComponent>(value)) return Variant::FromAnsi(OwnerPath(component));
  return Variant::Null();
}

void SetObjectValue(const TWregTarget& target, const TPropInfo& prop, TObject* lookupRoot, const Variant& value) {
  // A string list is refilled in place instead of the property being reassigned.
  if (auto* strings = DynamicCast<TStringList>(prop.GetObject(*target.object))) {
    strings->SetText(DecodeStoredText(value.ToAnsi()));
    return;
  }
  if (value.IsNull()) {
    // Docking references are set up by the controls themselves.
    if (AnsiLowerCase(target.name).find("dock") == std::string::npos) prop.SetObject(*target.object, nullptr);
    return;
  }
  std::string path = value.ToAnsi();
  // An empty path clears the reference, while a path that finds no component leaves the current
  // reference as it was.
  if (path.empty()) {
    prop.SetObject(*target.object, nullptr);
  } else if (TComponent* found = FindByPath(DynamicCast<TComponent>(lookupRoot), path)) {
    prop.SetObject(*target.object, found);
  }
}

}  // namespace

TWregValueGroup ValueGroupOf(TTypeKind kind) {
  switch (kind) {
    case tkInteger:
    case tkInt64:
      return TWregValueGroup::Integer;
    case tkFloat:
      return TWregValueGroup::Float;
    case tkChar:
    case tkString:
    case tkWChar:
    case tkLString:
    case tkWString:
    case tkEnumeration:
    case tkClass:
    case tkVariant:
      return TWregValueGroup::Text;
    default:
      return TWregValueGroup::Unhandled;
  }
}

TWregTarget ResolveProperty(const TWregRoot& root, std::string_view propertyPath) {
  // Any path is accepted for a parameter list: "Form.Width" becomes "Form_Width", always of kind
  // variant.
  if (root.list) return {nullptr, root.list, FlatName(propertyPath), tkVariant};
  if (!root.object) return {};
  if (DynamicCast<TProxyCodeCustomObject>(root.object)) {
    std::string flat = FlatName(propertyPath);
    // A missing property on an option object still gives a found target, of kind tkUnknown.
    const TPropInfo* prop = root.object->FindProperty(flat);
    return {root.object, nullptr, flat, prop ? prop->Kind() : tkUnknown};
  }
  return ResolveInComponent(root.object, SplitDots(propertyPath));
}

Variant GetPropertyValue(const TWregTarget& target, bool encode) {
  // List values are returned as held, with no text encoding.
  if (target.list) return target.list->GetValue(target.name);
  const TPropInfo* prop = target.object ? target.object->FindProperty(target.name) : nullptr;
  if (!prop) return Variant::Null();
  switch (target.type) {
    case tkInteger:
    case tkInt64:
    case tkFloat:
    case tkVariant:
      return prop->GetValue(*target.object);
    case tkChar:
    case tkString:
    case tkWChar:
    case tkLString:
    case tkWString: {
      std::string text = prop->GetValue(*target.object).ToAnsi();
      return Variant::FromAnsi(encode ? EncodeStoredText(text) : text);
    }
    case tkEnumeration:
      return Variant::FromAnsi(prop->GetEnumName(*target.object));
    case tkClass:
      return GetObjectValue(*prop, *target.object, encode);
    default:
      return Variant::Null();
  }
}

void SetPropertyValue(const TWregTarget& target, TObject* lookupRoot, const Variant& value) {
  if (target.list) {
    target.list->SetValue(target.name, value, true);
    return;
  }
  const TPropInfo* prop = target.object ? target.object->FindProperty(target.name) : nullptr;
  // Read-only properties are skipped except object properties, so that string lists behind them
  // can still be refilled.
  if (!prop || !(prop->Writable() || prop->Kind() == tkClass)) return;
  switch (target.type) {
    case tkInteger:
    case tkInt64:
    case tkFloat:
    case tkVariant:
      prop->SetValue(*target.object, value);
      break;
    case tkChar:
    case tkString:
    case tkWChar:
    case tkLString:
    case tkWString:
      prop->SetValue(*target.object, Variant::FromAnsi(DecodeStoredText(value.ToAnsi())));
      break;
    case tkEnumeration:
      // An empty stored name leaves the enumeration unchanged.
      if (std::string id = value.ToAnsi(); !id.empty()) prop->SetEnumName(*target.object, id);
      break;
    case tkClass:
      SetObjectValue(target, *prop, lookupRoot, value);
      break;
    default:
      break;
  }
}

}  // namespace zym


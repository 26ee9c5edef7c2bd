#pragma once
// How the settings store finds, reads and writes the property an item line
// names, over its three kinds of root: option objects (flat names, component
// "_" property), parameter lists (values by name) and component trees
// (dotted paths through owned components and object properties).
#include <string>
#include <string_view>

#include "platform/Variant.h"
#include "classes/TypeInfo.h"

namespace zym {

class TObject;
class TzymParamsList;

// The object a load or save pass works on.
struct TWregRoot {
  TWregRoot() = default;
  TWregRoot(TObject* o) : object(o) {}         // NOLINT: implicit on purpose
  TWregRoot(TzymParamsList* l) : list(l) {}    // NOLINT: implicit on purpose
  bool IsNone() const { return !object && !list; }

  TObject* object = nullptr;
  TzymParamsList* list = nullptr;
};

// Where a property path leads: the object holding the property (or the
// parameter list), the property name and its kind.
struct TWregTarget {
  TObject* object = nullptr;
  TzymParamsList* list = nullptr;
  std::string name;
  TTypeKind type = tkUnknown;
  bool Found() const { return object || list; }
};

// How a kind is stored; the text group also holds enumerations, object
// references and variants, which are all stored as text.
enum class TWregValueGroup { Integer, Float, Text, Unhandled };
TWregValueGroup ValueGroupOf(TTypeKind kind);

TWregTarget ResolveProperty(const TWregRoot& root, std::string_view propertyPath);

// The value to store; text kinds pass through EncodeStoredText when encode
// is set. Null when there is nothing to store.
Variant GetPropertyValue(const TWregTarget& target, bool encode);

// Assigns a stored value; component paths in object references are looked
// up from lookupRoot.
void SetPropertyValue(const TWregTarget& target, TObject* lookupRoot, const Variant& value);

}  // namespace zym

#pragma once
// Reads a form stream into components: the root's properties, then every
// object of the stream, nested or not, as a component owned by the root.
// An object whose name the root already owns is filled in place; any other
// is created from the class registry. Event properties are bound to the
// root's published methods by name, component references are resolved once
// the whole stream is read, and then every component read gets Loaded.
#include <cstdint>
#include <memory>
#include <span>

namespace zym {

class TComponent;

void ReadRootComponent(std::span<const uint8_t> stream, TComponent& root);
// Creates the root from the class named in the stream.
std::unique_ptr<TComponent> CreateComponentFromStream(std::span<const uint8_t> stream,
                                                      TComponent* owner);

}  // namespace zym

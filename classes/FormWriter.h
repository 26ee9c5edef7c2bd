#pragma once
// Writes a component and the components it owns as a form stream: each
// object's published properties that differ from their defaults, in
// declaration order, then its DefineProperties values.
#include <cstdint>
#include <vector>

namespace zym {

class TComponent;

std::vector<uint8_t> WriteRootComponent(const TComponent& root);

}  // namespace zym

/*
 * Registers TProxyCodeCustomObject with the class registry during static initialisation, naming
 * TComponent as its parent, so the settings store can find it by name and build one for an owner.
 */
#include "config/ProxyCodeCustomObject.h"

#include "classes/ClassRegistry.h"

namespace zym {

const TClassInfo& TProxyCodeCustomObject::StaticClassInfo() {
  static const TClassInfo info("TProxyCodeCustomObject", &TComponent::StaticClassInfo(),
                               [](TComponent* owner) { return new TProxyCodeCustomObject(owner); });
  return info;
}
[[maybe_unused]] static const bool registered = (RegisterClass(TProxyCodeCustomObject::StaticClassInfo()), true);

}  // namespace zym

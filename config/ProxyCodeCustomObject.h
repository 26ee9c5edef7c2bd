#pragma once
// TProxyCodeCustomObject: the base of option objects, components whose
// published properties shadow the settings of the options form under flat
// names (component "_" property). The settings store recognises this class
// and its descendants as option-object roots.
#include "classes/Component.h"

namespace zym {

class TProxyCodeCustomObject : public TComponent {
 public:
  explicit TProxyCodeCustomObject(TComponent* owner) : TComponent(owner) {}

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

 protected:
  // Assigning an option object to anything copies nothing and is no error.
  void AssignTo(TPersistent&) const override {}
};

}  // namespace zym

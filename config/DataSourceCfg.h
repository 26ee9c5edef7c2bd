#pragma once
// TDataSourceCfg: the DNP3 module's option object, one per plug-in instance.
#include "config/ProxyCodeObject.h"

namespace zym {

class TDataSourceCfg : public TProxyCodeObject {
 public:
  explicit TDataSourceCfg(TComponent* owner) : TProxyCodeObject(owner) {}

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

}  // namespace zym

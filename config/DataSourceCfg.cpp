/*
 * Registers TDataSourceCfg with the class registry during static initialisation, naming
 * TProxyCodeObject as its parent and supplying a factory that builds one for a given owner.
 */
#include "config/DataSourceCfg.h"

#include "classes/ClassRegistry.h"

namespace zym {

const TClassInfo& TDataSourceCfg::StaticClassInfo() {
  static const TClassInfo info("TDataSourceCfg", &TProxyCodeObject::StaticClassInfo(),
                               [](TComponent* owner) { return new TDataSourceCfg(owner); });
  return info;
}
[[maybe_unused]] static const bool registered = (RegisterClass(TDataSourceCfg::StaticClassInfo()), true);

}  // namespace zym

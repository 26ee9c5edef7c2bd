/*
 * Class metadata roots and the default Assign handshake: Assign hands the work to the source,
 * whose default AssignTo throws on the destination.
 */
#include "classes/Persistent.h"

#include "base/zymExceptions.h"
#include "base/zymFormat.h"

namespace zym {

const TClassInfo& TObject::StaticClassInfo() {
  // A function-local static gives one TClassInfo per class, built on first use; TPersistent's
  // names this one as its parent.
  static const TClassInfo info("TObject", nullptr);
  return info;
}

const TClassInfo& TPersistent::StaticClassInfo() {
  static const TClassInfo info("TPersistent", &TObject::StaticClassInfo());
  return info;
}

void TPersistent::Assign(const TPersistent* source) {
  // A null source throws "Cannot assign a nil to a <this class>".
  if (!source) AssignError(nullptr);
  source->AssignTo(*this);
}

// The throw is raised by dest with this as the source, giving "Cannot assign a <source> to a
// <dest>".
void TPersistent::AssignTo(TPersistent& dest) const { dest.AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
  const char* from = source ? source->ClassName().c_str() : "nil";
  throw EConvertError(Format("Cannot assign a %s to a %s", from, ClassName().c_str()));
}

void TPersistent::DefineProperties(TFiler&) {}

}  // namespace zym

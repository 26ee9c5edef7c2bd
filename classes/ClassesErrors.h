#pragma once
// Errors of the component class library. Their texts name what was wrong so
// that a broken form resource can be found from the message alone.
#include "base/zymExceptions.h"

namespace zym {

ZYM_DECLARE_ERROR(EStreamError, EzymError);
ZYM_DECLARE_ERROR(EReadError, EStreamError);       // malformed or truncated form stream
ZYM_DECLARE_ERROR(EWriteError, EStreamError);
ZYM_DECLARE_ERROR(EClassNotFound, EReadError);     // form names a class nobody registered
ZYM_DECLARE_ERROR(EComponentError, EzymError);     // bad or duplicate component name
ZYM_DECLARE_ERROR(EPropertyError, EzymError);      // read-only property, bad enumeration identifier
ZYM_DECLARE_ERROR(EStringListError, EzymError);    // index out of bounds, duplicates, sorted list
ZYM_DECLARE_ERROR(EResNotFound, EzymError);        // no resource of that name
ZYM_DECLARE_ERROR(EParserError, EzymError);        // text form description

}  // namespace zym

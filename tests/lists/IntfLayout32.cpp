// Compiled by a 32-bit compiler: the list wrapper's static assertions hold
// there too, so the raw-list check of one of our interface pointers reads
// inside the wrapper on that target as well.
#include "common/zymParamsListIntf.h"

static_assert(sizeof(void*) == 4, "compiled for a 32-bit target");

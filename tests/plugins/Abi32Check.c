/* Compiled by a 32-bit compiler: the public header's static assertions pin
 * the 32-bit layout of the call record, the data blocks and the module
 * information header. */
#include "zymplugin.h"

_Static_assert(sizeof(void *) == 4, "compiled for a 32-bit target");
_Static_assert(sizeof(TPluginCallRec) == 102, "call record");

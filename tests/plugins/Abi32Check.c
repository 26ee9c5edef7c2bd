/* Compiled by a 32-bit compiler (the Linux suite's syntax check, and the
 * 32-bit Windows build): the public header's static assertions pin the 32-bit
 * layout of the call record, the data blocks and the module information
 * header; the assertions below pin the slot of every interface method. */
#include <stddef.h>

#include "zymplugin.h"

_Static_assert(sizeof(void *) == 4, "compiled for a 32-bit target");
_Static_assert(sizeof(TPluginCallRec) == 102, "call record");
_Static_assert(sizeof(TPluginDataBlock) == 13, "data block");
_Static_assert(sizeof(TPluginModuleInfo) == 33, "module information header");
/* The system's VARIANT on x86: the same 16 bytes as the portable record. */
_Static_assert(sizeof(zymVARIANT) == 16, "variant");
_Static_assert(offsetof(zymVARIANT, u) == 8, "variant payload");

#define SLOT(vtbl, method, slot) \
  _Static_assert(offsetof(vtbl, method) == (slot) * sizeof(void *), #vtbl "." #method " in slot " #slot)

/* IUnknown and the item methods, both item flavours. */
#define ITEM_SLOTS(vtbl)                                                                              \
  SLOT(vtbl, QueryInterface, 0); SLOT(vtbl, AddRef, 1); SLOT(vtbl, Release, 2); SLOT(vtbl, SetKey, 3); \
  SLOT(vtbl, SetDataType, 4); SLOT(vtbl, SetState, 5); SLOT(vtbl, GetKey, 6); SLOT(vtbl, GetDataType, 7); \
  SLOT(vtbl, GetState, 8); SLOT(vtbl, SetValue, 9); SLOT(vtbl, GetValue, 10); SLOT(vtbl, SetName, 11);   \
  SLOT(vtbl, GetName, 12); SLOT(vtbl, IsRowMarker, 13)
ITEM_SLOTS(IzymParamsListItemAVtbl);
ITEM_SLOTS(IzymParamsListItemWVtbl);
SLOT(IzymParamsListItemWVtbl, SetNameW, 14);
SLOT(IzymParamsListItemWVtbl, GetNameW, 15);
SLOT(IzymParamsListItemWVtbl, SetValueW, 16);
SLOT(IzymParamsListItemWVtbl, GetValueW, 17);

/* The list methods, both list flavours. */
#define LIST_SLOTS(vtbl)                                                                               \
  SLOT(vtbl, QueryInterface, 0); SLOT(vtbl, AddRef, 1); SLOT(vtbl, Release, 2); SLOT(vtbl, GetCount, 3); \
  SLOT(vtbl, GetSignature, 4); SLOT(vtbl, GetTag, 5); SLOT(vtbl, SetTag, 6); SLOT(vtbl, Clear, 7);      \
  SLOT(vtbl, Delete, 8); SLOT(vtbl, FindRowEnd, 9); SLOT(vtbl, EndRow, 10); SLOT(vtbl, AddListAsRow, 11); \
  SLOT(vtbl, GetItem, 12); SLOT(vtbl, AddList, 13); SLOT(vtbl, AddListRange, 14); SLOT(vtbl, FindItem, 15); \
  SLOT(vtbl, IndexOf, 16); SLOT(vtbl, GetValue, 17); SLOT(vtbl, GetValueDef, 18); SLOT(vtbl, Add, 19);    \
  SLOT(vtbl, Insert, 20); SLOT(vtbl, SetValue, 21); SLOT(vtbl, AddItem, 22)
LIST_SLOTS(IzymParamsListAVtbl);
LIST_SLOTS(IzymParamsListWVtbl);

/* A host written in C11 that knows the plug-in only through its public
 * headers: it loads a plug-in library, passes its own parameter and result
 * lists as IzymParamsListA implementations of its own, and drives every
 * export once through a whole life cycle. Exit code 0 when every step gave
 * what the headers promise; otherwise the failed step is printed.
 *
 * Usage: CHostExports <plug-in library> */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zymplatform.h"
#include "zymplugin.h"

/* ---- What differs between the systems: loading a library, and the
 * allocator of kind-4 buffers that the host shares with the plug-in ------- */
#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
/* Windows loading: the path is converted from the ANSI code page to UTF-16 (at most MAX_PATH
   characters, terminator included). A failed conversion returns NULL, just as a failed load does,
   so main reports both through LibraryError. */
typedef HMODULE Library;
static Library OpenLibrary(const char *path) {
  wchar_t wide[MAX_PATH];
  if (!MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH)) return NULL;
  return LoadLibraryW(wide);
}
/* GetProcAddress gives a function pointer; it is cast to void * so both systems share one
   LibrarySymbol signature, and main stores the result back into typed fields. */
static void *LibrarySymbol(Library library, const char *name) { return (void *)GetProcAddress(library, name); }
static void CloseLibrary(Library library) { FreeLibrary(library); }
/* No system message is fetched on Windows, so the failure is reported with fixed text. */
static const char *LibraryError(void) { return "LoadLibraryW failed"; }
/* Kind-4 buffers come from the COM task allocator on Windows and from malloc elsewhere, so the
   host and the plug-in grow and free them with the same allocator. */
static void *SharedAlloc(size_t size) { return CoTaskMemAlloc(size); }
static void SharedFree(void *block) { CoTaskMemFree(block); }
#else
#include <dlfcn.h>
/* RTLD_NOW resolves every symbol at load time, so a missing dependency fails here rather than at
   the first call. RTLD_LOCAL keeps the library's symbols from resolving later loads. */
typedef void *Library;
static Library OpenLibrary(const char *path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
/* Object pointers to function pointers: POSIX guarantees dlsym's results convert. */
static void *LibrarySymbol(Library library, const char *name) { return dlsym(library, name); }
static void CloseLibrary(Library library) { dlclose(library); }
/* dlerror describes the most recent dlopen failure. */
static const char *LibraryError(void) { return dlerror(); }
static void *SharedAlloc(size_t size) { return malloc(size); }
static void SharedFree(void *block) { free(block); }
#endif

/* ---- A host list: items with a name and a value, nothing more ------------ */

enum { kMaxItems = 64 };

/* The interface must stay the first member, because ItemOf casts the interface pointer the plug-in
   holds straight back to the item. */
typedef struct HostItem {
  IzymParamsListItemA intf; /* first: the interface pointer is the item's address */
  /* Names longer than 63 characters are cut by snprintf to fit with their terminator. */
  char name[64];
  zymVARIANT value;
  /* Compared with ZYM_ROW_MARKER_TYPE to decide whether the item marks the end of a row. */
  uint32_t dataType;
  uint8_t state;
} HostItem;

/* Fixed capacity of kMaxItems items stored inline, so an item's address stays the same until the
   list is cleared and the slot is reused. */
typedef struct HostList {
  IzymParamsListA intf; /* first: the interface pointer is the list's address */
  /* The plug-in reads the word 16 bytes past the reference a host passes;
   * a list reference kept at the start of this struct has these bytes behind it. */
  uint32_t notASignature[4];
  /* Number of leading slots in use: Append raises it, ListClear resets it to 0, and slots past it
     are ignored. */
  int32_t count;
  HostItem items[kMaxItems];
} HostList;

/* Valid only because intf is the first member of HostList. */
static HostList *ListOf(IzymParamsListA *self) { return (HostList *)self; }
static HostItem *ItemOf(IzymParamsListItemA *self) { return (HostItem *)self; }

/* Compares in ASCII without regard to case by upper-casing lowercase letters. It returns 1 only
   when both strings end together, so "Result" matches "RESULT" but "Res" does not match "Result". */
static int SameName(const char *a, const char *b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = (char)(x - 32);
    if (y >= 'a' && y <= 'z') y = (char)(y - 32);
    if (x != y) return 0;
  }
  return *a == *b;
}

/* Each byte is widened to one wide character with no code-page conversion, so only ASCII
   round-trips, and text is cut at 255 characters. The caller owns the returned string. */
static zymBSTR Bstr(const char *text) {
  zymWideChar wide[256];
  uint32_t n = 0;
  for (; text[n] && n < 255; ++n) wide[n] = (zymWideChar)(unsigned char)text[n];
  return zymSysAllocStringLen(wide, n);
}

/* The ASCII of a BSTR, for comparisons. */
static void Narrow(zymBSTR text, char *out, size_t size) {
  /* A null BSTR counts as empty. At most size - 1 characters are kept, each reduced to its low
     byte, and the output is always terminated. */
  uint32_t n = text ? zymSysStringLen(text) : 0, i;
  for (i = 0; i < n && i + 1 < size; ++i) out[i] = (char)text[i];
  out[i] = 0;
}

/* The integer a variant holds (text read as decimal); 0 for other types. */
static long IntOf(const zymVARIANT *v) {
  /* Holds the narrowed text; digits past the 31st are dropped before parsing. */
  char text[32];
  switch (v->vt) {
    case ZYM_VT_I2: return v->u.iVal;
    case ZYM_VT_I4: return v->u.lVal;
    case ZYM_VT_UI1: return v->u.bVal;
    case ZYM_VT_UI2: return v->u.uiVal;
    /* The unsigned 32-bit payload is converted to long. */
    case ZYM_VT_UI4: return (long)v->u.ulVal;
    /* Text is parsed as base 10; text that does not start with a number gives 0 through strtol. */
    case ZYM_VT_BSTR: Narrow(v->u.bstrVal, text, sizeof text); return strtol(text, NULL, 10);
    default: return 0;
  }
}

#ifdef _WIN32
/* A Windows host copies and clears the plug-in's values with oleaut32: the
 * variant is the system's VARIANT, its text the system's BSTR. */
#include <oleauto.h>
/* These assertions are what allow the casts to VARIANT in Copy and ClearValue below. */
_Static_assert(sizeof(zymVARIANT) == sizeof(VARIANT), "the header's variant is the system's");
_Static_assert(offsetof(zymVARIANT, u.bstrVal) == offsetof(VARIANT, bstrVal), "text where the system has it");
/* VariantCopy clears its destination first, so the destination is zeroed (VT_EMPTY) beforehand. On
   failure it is zeroed again, so the caller never sees a partial copy. */
static void Copy(zymVARIANT *to, const zymVARIANT *from) {
  memset(to, 0, sizeof *to);
  /* VariantCopy takes its source as not const, but does not change it. */
  if (FAILED(VariantCopy((VARIANT *)to, (VARIANT *)(uintptr_t)from))) memset(to, 0, sizeof *to);
}
/* VariantClear frees any owned string, and the zeroing afterwards leaves VT_EMPTY, so a second
   call frees nothing. */
static void ClearValue(zymVARIANT *v) {
  VariantClear((VARIANT *)v);
  memset(v, 0, sizeof *v);
}
#else
/* The bitwise copy is followed by duplicating a BSTR, so source and copy own separate strings; the
   other types used here own no memory. */
static void Copy(zymVARIANT *to, const zymVARIANT *from) {
  *to = *from;
  if (from->vt == ZYM_VT_BSTR) to->u.bstrVal = zymSysAllocStringLen(from->u.bstrVal, zymSysStringLen(from->u.bstrVal));
}

/* Only a BSTR payload is freed; zeroing sets vt to 0, so clearing twice frees nothing the second
   time. */
static void ClearValue(zymVARIANT *v) {
  if (v->vt == ZYM_VT_BSTR) zymSysFreeString(v->u.bstrVal);
  memset(v, 0, sizeof *v);
}
#endif

/* Linear, case-insensitive search that returns the first match, or NULL when no item has the name. */
static HostItem *Find(HostList *list, const char *name) {
  for (int32_t i = 0; i < list->count; ++i)
    if (SameName(list->items[i].name, name)) return &list->items[i];
  return NULL;
}

/* Items live as long as their list: references are not counted. */
static int32_t ZYMPARAMS_CALL ItemQuery(IzymParamsListItemA *self, const zymGUID *iid, void **out) {
  (void)self, (void)iid;
  *out = NULL;
  /* Items answer no interface at all; only lists answer QueryInterface. */
  return ZYM_E_NOINTERFACE;
}
/* Reference counts are constant: an item lives exactly as long as its slot in the list. */
static uint32_t ZYMPARAMS_CALL ItemAddRef(IzymParamsListItemA *self) { (void)self; return 1; }
static uint32_t ZYMPARAMS_CALL ItemRelease(IzymParamsListItemA *self) { (void)self; return 1; }
/* Keys are not stored; ItemGetKey answers with the name instead. */
static void ZYMPARAMS_CALL ItemSetKey(IzymParamsListItemA *self, const char *key) { (void)self, (void)key; }
static void ZYMPARAMS_CALL ItemSetDataType(IzymParamsListItemA *self, uint32_t t) { ItemOf(self)->dataType = t; }
static void ZYMPARAMS_CALL ItemSetState(IzymParamsListItemA *self, uint8_t s) { ItemOf(self)->state = s; }
static const char *ZYMPARAMS_CALL ItemGetKey(IzymParamsListItemA *self) { return ItemOf(self)->name; }
static uint32_t ZYMPARAMS_CALL ItemGetDataType(IzymParamsListItemA *self) { return ItemOf(self)->dataType; }
static uint8_t ZYMPARAMS_CALL ItemGetState(IzymParamsListItemA *self) { return ItemOf(self)->state; }
/* The old value is cleared first so its string is freed before the new copy replaces it. */
static int32_t ZYMPARAMS_CALL ItemSetValue(IzymParamsListItemA *self, const zymVARIANT *value) {
  ClearValue(&ItemOf(self)->value);
  Copy(&ItemOf(self)->value, value);
  return ZYM_S_OK;
}
/* The caller receives its own copy and must clear it, as ListAddItem does. */
static int32_t ZYMPARAMS_CALL ItemGetValue(IzymParamsListItemA *self, zymVARIANT *value) {
  Copy(value, &ItemOf(self)->value);
  return ZYM_S_OK;
}
/* Same 63-character limit as Append. */
static void ZYMPARAMS_CALL ItemSetName(IzymParamsListItemA *self, const char *name) {
  snprintf(ItemOf(self)->name, sizeof ItemOf(self)->name, "%s", name);
}
static const char *ZYMPARAMS_CALL ItemGetName(IzymParamsListItemA *self) { return ItemOf(self)->name; }
/* Whether an item is a row marker depends only on its data type. */
static uint8_t ZYMPARAMS_CALL ItemIsRowMarker(IzymParamsListItemA *self) {
  return ItemOf(self)->dataType == ZYM_ROW_MARKER_TYPE;
}

/* The entries must follow the slot order the interface header defines; each slot holds the
   matching function. */
static const IzymParamsListItemAVtbl kItemVtbl = {
    ItemQuery,   ItemAddRef,   ItemRelease,  ItemSetKey,  ItemSetDataType, ItemSetState, ItemGetKey,
    ItemGetDataType, ItemGetState, ItemSetValue, ItemGetValue, ItemSetName, ItemGetName, ItemIsRowMarker};

/* Returns NULL without changing the list when all 64 slots are used. It does not look for an
   existing name; ListSetValue does that before calling it. */
static HostItem *Append(HostList *list, const char *name, const zymVARIANT *value) {
  if (list->count == kMaxItems) return NULL;
  HostItem *item = &list->items[list->count++];
  /* Zeroing removes whatever a cleared slot still held before the item is rebuilt. */
  memset(item, 0, sizeof *item);
  item->intf.lpVtbl = &kItemVtbl;
  snprintf(item->name, sizeof item->name, "%s", name);
  Copy(&item->value, value); /* the value is the caller's: a copy is kept */
  return item;
}

/* The methods the plug-in calls on a host's list; the others answer a failure. */
static int32_t ZYMPARAMS_CALL ListQuery(IzymParamsListA *self, const zymGUID *iid, void **out) {
  /* Only IzymParamsListA is answered, returning the list itself; no count is taken because counts
     are constant. */
  if (memcmp(iid, &IID_IzymParamsListA, sizeof *iid) == 0) {
    *out = self;
    return ZYM_S_OK;
  }
  *out = NULL;
  return ZYM_E_NOINTERFACE;
}
static uint32_t ZYMPARAMS_CALL ListAddRef(IzymParamsListA *self) { (void)self; return 1; }
static uint32_t ZYMPARAMS_CALL ListRelease(IzymParamsListA *self) { (void)self; return 1; }
static int32_t ZYMPARAMS_CALL ListGetCount(IzymParamsListA *self) { return ListOf(self)->count; }
/* Signature and tag are not kept: the signature always reads 0, and SetTag stores nothing. */
static uint32_t ZYMPARAMS_CALL ListGetSignature(IzymParamsListA *self) { (void)self; return 0; }
static int32_t ZYMPARAMS_CALL ListGetTag(IzymParamsListA *self) { (void)self; return 0; }
static void ZYMPARAMS_CALL ListSetTag(IzymParamsListA *self, int32_t tag) { (void)self, (void)tag; }
/* Each item's value is freed before count drops to 0. The names left in the slots are wiped by
   Append's memset on reuse. */
static void ZYMPARAMS_CALL ListClear(IzymParamsListA *self) {
  HostList *list = ListOf(self);
  for (int32_t i = 0; i < list->count; ++i) ClearValue(&list->items[i].value);
  list->count = 0;
}
/* Deleting and the row operations do nothing on a host list. */
static void ZYMPARAMS_CALL ListDelete(IzymParamsListA *self, int32_t index) { (void)self, (void)index; }
static uint8_t ZYMPARAMS_CALL ListFindRowEnd(IzymParamsListA *self, int32_t start, int32_t *index, uint8_t *marker) {
  (void)self, (void)start, (void)index, (void)marker;
  return 0;
}
static void ZYMPARAMS_CALL ListEndRow(IzymParamsListA *self) { (void)self; }
static void ZYMPARAMS_CALL ListAddListAsRow(IzymParamsListA *self, void *source) { (void)self, (void)source; }
/* An out-of-range index gives a NULL item but still returns ZYM_S_OK. */
static int32_t ZYMPARAMS_CALL ListGetItem(IzymParamsListA *self, int32_t index, IzymParamsListItemA **item) {
  HostList *list = ListOf(self);
  *item = index >= 0 && index < list->count ? &list->items[index].intf : NULL;
  return ZYM_S_OK;
}
/* Raw lists cannot be added: the call reports nothing added and ZYM_E_UNEXPECTED. The range
   variant below answers the same way. */
static int32_t ZYMPARAMS_CALL ListAddList(IzymParamsListA *self, const void *raw, uint8_t *added) {
  (void)self, (void)raw;
  *added = 0;
  return ZYM_E_UNEXPECTED;
}
static int32_t ZYMPARAMS_CALL ListAddListRange(IzymParamsListA *self, const void *raw, int32_t start, int32_t stop,
                                               uint8_t *added) {
  (void)start, (void)stop;
  return ListAddList(self, raw, added);
}
/* FindItem, IndexOf and GetValue ignore start and stop and always search the whole list. */
static int32_t ZYMPARAMS_CALL ListFindItem(IzymParamsListA *self, const char *name, int32_t start, int32_t stop,
                                           IzymParamsListItemA **item) {
  (void)start, (void)stop;
  HostItem *found = Find(ListOf(self), name);
  *item = found ? &found->intf : NULL;
  return ZYM_S_OK;
}
static int32_t ZYMPARAMS_CALL ListIndexOf(IzymParamsListA *self, const char *name, int32_t start, int32_t stop,
                                          int32_t *index) {
  (void)start, (void)stop;
  HostItem *found = Find(ListOf(self), name);
  *index = found ? (int32_t)(found - ListOf(self)->items) : -1;
  return ZYM_S_OK;
}
static int32_t ZYMPARAMS_CALL ListGetValue(IzymParamsListA *self, const char *name, int32_t start, int32_t stop,
                                           zymVARIANT *value) {
  (void)start, (void)stop;
  HostItem *found = Find(ListOf(self), name);
  /* The output is zeroed first, so a name that is not present yields an empty variant. */
  memset(value, 0, sizeof *value);
  if (found) Copy(value, &found->value);
  return ZYM_S_OK;
}
static int32_t ZYMPARAMS_CALL ListGetValueDef(IzymParamsListA *self, const char *name, const zymVARIANT *def,
                                              int32_t start, int32_t stop, zymVARIANT *value) {
  /* The default is copied when the name is absent; otherwise the call goes to ListGetValue, which
     searches again and copies the item's value. */
  HostItem *found = Find(ListOf(self), name);
  if (!found) {
    Copy(value, def);
    return ZYM_S_OK;
  }
  return ListGetValue(self, name, start, stop, value);
}
/* The item out-parameter may be NULL. A full list gives ZYM_E_UNEXPECTED and a NULL item. */
static int32_t ZYMPARAMS_CALL ListAdd(IzymParamsListA *self, const char *name, const zymVARIANT *value,
                                      IzymParamsListItemA **item) {
  HostItem *added = Append(ListOf(self), name, value);
  if (item) *item = added ? &added->intf : NULL;
  return added ? ZYM_S_OK : ZYM_E_UNEXPECTED;
}
/* The index is ignored: insertion always appends at the end. */
static int32_t ZYMPARAMS_CALL ListInsert(IzymParamsListA *self, int32_t index, const char *name,
                                         const zymVARIANT *value, IzymParamsListItemA **item) {
  (void)index;
  return ListAdd(self, name, value, item);
}
/* An existing item is updated in place. A missing one is appended (with its own copy of the value)
   only when createIfMissing is non-zero; otherwise the call still returns ZYM_S_OK with a NULL
   item. */
static int32_t ZYMPARAMS_CALL ListSetValue(IzymParamsListA *self, const char *name, const zymVARIANT *value,
                                           uint8_t createIfMissing, IzymParamsListItemA **item) {
  HostItem *found = Find(ListOf(self), name);
  if (!found && createIfMissing) found = Append(ListOf(self), name, value);
  else if (found) ItemSetValue(&found->intf, value);
  if (item) *item = found ? &found->intf : NULL;
  return ZYM_S_OK;
}
/* Works with any item implementation through its vtable. GetValue fills a temporary and ListAdd
   copies it again, so the temporary is cleared afterwards. */
static int32_t ZYMPARAMS_CALL ListAddItem(IzymParamsListA *self, IzymParamsListItemA *source,
                                          IzymParamsListItemA **item) {
  zymVARIANT value;
  memset(&value, 0, sizeof value);
  source->lpVtbl->GetValue(source, &value);
  const int32_t hr = ListAdd(self, source->lpVtbl->GetName(source), &value, item);
  ClearValue(&value);
  return hr;
}

/* Same rule as the item table: the order must match the slot order of IzymParamsListAVtbl. */
static const IzymParamsListAVtbl kListVtbl = {
    ListQuery,   ListAddRef,      ListRelease, ListGetCount, ListGetSignature, ListGetTag,    ListSetTag,
    ListClear,   ListDelete,      ListFindRowEnd, ListEndRow, ListAddListAsRow, ListGetItem,  ListAddList,
    ListAddListRange, ListFindItem, ListIndexOf, ListGetValue, ListGetValueDef, ListAdd,      ListInsert,
    ListSetValue, ListAddItem};

/* Must run before a list is used: it empties the list and attaches the vtable. It does not free
   values a list still holds. */
static void InitList(HostList *list) {
  memset(list, 0, sizeof *list);
  list->intf.lpVtbl = &kListVtbl;
}

/* ListSetValue keeps its own copy, so the temporary string is freed here. */
static void SetText(HostList *list, const char *name, const char *text) {
  zymVARIANT v;
  memset(&v, 0, sizeof v);
  v.vt = ZYM_VT_BSTR;
  v.u.bstrVal = Bstr(text);
  ListSetValue(&list->intf, name, &v, 1, NULL);
  ClearValue(&v);
}

/* An integer variant owns nothing, so no clear is needed after the call. */
static void SetInt(HostList *list, const char *name, int32_t number) {
  zymVARIANT v;
  memset(&v, 0, sizeof v);
  v.vt = ZYM_VT_I4;
  v.u.lVal = number;
  ListSetValue(&list->intf, name, &v, 1, NULL);
}

/* ---- The life cycle -------------------------------------------------------- */

typedef struct Exports {
  /* Filled by main from the library's symbols; Run calls every entry. */
  TCreatePluginInstance Create;
  TFreePluginInstance Free;
  TGetModuleInfo GetModuleInfo;
  TGetOptionsDialog GetOptionsDialog;
  TShowOptionsDialog ShowOptionsDialog;
  TExecutePluginCommand Execute;
  TProcessData ProcessData;
  TGetLogEx GetLogEx;
} Exports;

/* One call: a record whose Params references the host's list. */
typedef struct Call {
  /* Params points here. The plug-in reads bytes past the reference, and notASignature keeps those
     bytes inside this struct and zeroed. */
  struct {
    IzymParamsListA *ref; /* first: the 16 bytes behind it are this struct's */
    uint32_t notASignature[4];
  } params;
  /* The host list that the reference names; the plug-in reads and writes the call's items through
     it. */
  HostList list;
  TPluginCallRec rec;
} Call;

/* Zeroes the whole call, including Data and Result, and builds an empty list behind Params. Values
   a previous use left in the list are dropped without being freed, so calls that fill the list end
   with Release. */
static void Prepare(Call *call, uintptr_t handle) {
  memset(call, 0, sizeof *call);
  InitList(&call->list);
  call->params.ref = &call->list.intf;
  call->rec.StructSize = sizeof(TPluginCallRec);
  call->rec.PluginHandle = handle;
  call->rec.ModuleIndex = 3;
  call->rec.Params = &call->params;
}

/* Frees the values in the call's list; the Call itself is on the caller's stack. */
static void Release(Call *call) { ListClear(&call->list.intf); }

/* One ExecutePluginCommand call on a fresh list holding COMMAND, plus RESULT set to 1 for
   ZYM_CMD_SET_STATE. It returns the plug-in's code unchanged. */
static int32_t Command(const Exports *x, uintptr_t handle, const char *command, uint8_t callTypes) {
  Call call;
  Prepare(&call, handle);
  call.rec.CallTypes = callTypes;
  SetText(&call.list, ZYM_PARAM_COMMAND, command);
  if (strcmp(command, ZYM_CMD_SET_STATE) == 0) SetInt(&call.list, ZYM_PARAM_RESULT, 1);
  const int32_t rc = x->Execute(&call.rec);
  Release(&call);
  return rc;
}

/* On failure it prints file, line and condition and returns 1 from the enclosing function, so it
   only fits functions returning int. Run stops at the first failure, and the later steps, Free
   among them, do not run. */
#define CHECK(cond)                                                    \
  do {                                                                 \
    if (!(cond)) {                                                     \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      return 1;                                                        \
    }                                                                  \
  } while (0)

/* Runs the exports in order: Create, commands, module information, options form and dialog,
   ProcessData, GetLogEx, UNLOAD, then Free twice and the shutdown Free. Every call after Create
   passes the handle Create returned. */
static int Run(const Exports *x) {
  Call call;

  /* Create receives handle 0 and must write a non-zero handle into the record. */
  Prepare(&call, 0);
  CHECK(x->Create(&call.rec) == ZYM_PLUGIN_OK);
  const uintptr_t handle = call.rec.PluginHandle;
  CHECK(handle != 0);
  CHECK(call.rec.Params == &call.params); /* given back as it came */
  Release(&call);

  CHECK(Command(x, handle, ZYM_CMD_LOAD, 0) == ZYM_PLUGIN_OK);
  CHECK(Command(x, handle, ZYM_CMD_SET_STATE, 0x03) == ZYM_PLUGIN_OK);
  /* The plug-in is expected to decline this command with ZYM_PLUGIN_NOT_HANDLED. */
  CHECK(Command(x, handle, ZYM_CMD_SAVE_SETTINGS_NOW, 0) == ZYM_PLUGIN_NOT_HANDLED);

  /* A command's result comes back in the host's item RESULT. */
  Prepare(&call, handle);
  SetText(&call.list, ZYM_PARAM_COMMAND, ZYM_CMD_GET_MODULE_PARAMETER);
  SetText(&call.list, ZYM_PARAM_PARAM, "ModuleEnabled");
  SetInt(&call.list, ZYM_PARAM_RESULT, -1);
  CHECK(x->Execute(&call.rec) == ZYM_PLUGIN_OK);
  {
    const HostItem *result = Find(&call.list, ZYM_PARAM_RESULT);
    /* The plug-in may store its answer as any integer type or as decimal text; IntOf reads either,
       and both bits of 0x03 must be set. */
    CHECK(result != NULL && (IntOf(&result->value) & 0x03) == 0x03);
  }
  Release(&call);

  /* Module information: the size first, then the record. */
  {
    int32_t needed = 0;
    Prepare(&call, handle);
    /* The first call passes no record; it must return 0 and report the size it needs. */
    CHECK(x->GetModuleInfo(&call.rec, NULL, &needed) == 0);
    CHECK(needed >= (int32_t)sizeof(TPluginModuleInfo));
    /* The buffer is exactly the reported size, and StructSize tells the plug-in how many bytes it
       may fill. */
    TPluginModuleInfo *info = calloc(1, (size_t)needed);
    info->StructSize = (uint32_t)needed;
    /* The second call, with a large enough record, must return 1. */
    CHECK(x->GetModuleInfo(&call.rec, info, &needed) == 1);
    /* Only the low 16 bits of InterfaceVersion are compared with the header's version. */
    CHECK((info->InterfaceVersion & 0xFFFF) == ZYM_PLUGIN_INTERFACE_VERSION);
    CHECK(info->DescriptionLength == 0 || info->Description != NULL);
    free(info);
  }

  /* The options form: too small a buffer tells the size needed. */
  {
    char small[8] = {0};
    Prepare(&call, handle);
    call.rec.Data.Kind = dkBuffer;
    call.rec.Data.Size = sizeof small;
    call.rec.Data.Ptr = (uintptr_t)small;
    x->GetOptionsDialog(&call.rec);
    /* Result reports either a status or a byte count. When the status is ZYM_GETOPT_TOO_SMALL,
       Result.Size gives the size to allocate for the retry. */
    CHECK(call.rec.Result.Kind == dkStatus || call.rec.Result.Kind == dkByteCount);
    if (call.rec.Result.Ptr == ZYM_GETOPT_TOO_SMALL) {
      const int32_t size = call.rec.Result.Size;
      char *buffer = calloc(1, (size_t)size);
      call.rec.Data.Size = size;
      call.rec.Data.Ptr = (uintptr_t)buffer;
      x->GetOptionsDialog(&call.rec);
      TPluginOptionsAnswer answer;
      memcpy(&answer, buffer, sizeof answer);
      /* A retry with exactly the reported size must report that many bytes. FormOffset must equal
         the answer header's size, so the form follows the header directly. */
      CHECK(call.rec.Result.Kind == dkByteCount && (int32_t)call.rec.Result.Ptr == size);
      CHECK(answer.FormOffset == sizeof answer);
      free(buffer);
    }
  }

  Prepare(&call, handle);
  /* INI_FILE is passed as empty text. */
  SetText(&call.list, ZYM_PARAM_INI_FILE, "");
  x->ShowOptionsDialog(&call.rec);
  CHECK(call.rec.Result.Kind == dkStatus);
  /* Any of the three defined dialog outcomes is accepted. */
  CHECK(call.rec.Result.Ptr == ZYM_SHOWOPT_ACCEPTED || call.rec.Result.Ptr == ZYM_SHOWOPT_REFUSED ||
        call.rec.Result.Ptr == ZYM_SHOWOPT_NO_HANDLER);
  Release(&call);

  /* Port octets in a kind-4 buffer; packets into the host's result list. */
  {
    /* A second host list receives the packets. resultRef has the same layout as Call.params, so
       the bytes the plug-in reads past the reference stay inside it. */
    HostList results;
    struct {
      IzymParamsListA *ref;
      uint32_t notASignature[4];
    } resultRef = {&results.intf, {0}};
    InitList(&results);
    Prepare(&call, handle);
    SetInt(&call.list, "X", 0);
    call.rec.CallTypes = 0x02;
    call.rec.DataSourceId = 1;
    /* The shared allocator is used because the plug-in may replace this buffer with a larger one
       that the host then frees. */
    char *octets = SharedAlloc(3);
    memcpy(octets, "a;b", 3);
    call.rec.Data.Kind = dkBuffer;
    call.rec.Data.Size = 3;
    call.rec.Data.Ptr = (uintptr_t)octets;
    call.rec.Result.Kind = dkListIntf;
    call.rec.Result.Ptr = (uintptr_t)&resultRef;
    /* A negative return means failure; any other value is accepted. */
    const int32_t rc = x->ProcessData(&call.rec);
    CHECK(rc >= 0);
    int32_t rows = 0;
    /* Rows are counted by their marker items: two packets that each end in a marker must give
       Result.Count == 2. */
    for (int32_t i = 0; i < results.count; ++i) rows += results.items[i].dataType == ZYM_ROW_MARKER_TYPE;
    CHECK(call.rec.Result.Count == rows);
    CHECK(call.rec.Result.Kind == dkListIntf && call.rec.Result.Ptr == (uintptr_t)&resultRef);
    /* If Data still names a buffer, it may be the grown one and must still start with the three
       octets; the host frees it. Otherwise the plug-in consumed the data, and the original
       allocation is freed. */
    if (call.rec.Data.Kind == dkBuffer && call.rec.Data.Ptr) {
      CHECK(call.rec.Data.Size >= 3 && memcmp((void *)call.rec.Data.Ptr, "a;b", 3) == 0);
      SharedFree((void *)call.rec.Data.Ptr); /* the plug-in grew the host's buffer */
    } else {
      SharedFree(octets); /* consumed: still the host's to free */
    }
    /* Frees the values the plug-in added to the result list. */
    ListClear(&results.intf);
    Release(&call);
  }

  /* The log: the size first, then the text. */
  {
    Prepare(&call, handle);
    call.rec.Data.Size = 0;
    call.rec.Data.Kind = dkBuffer;
    /* A one-byte probe: GetLogEx returns the number of bytes copied and puts the log's total size
       in Result.Ptr. */
    char probe[1];
    call.rec.Data.Ptr = (uintptr_t)probe;
    call.rec.Data.Size = 1;
    const int32_t copied = x->GetLogEx(&call.rec);
    const int32_t total = (int32_t)call.rec.Result.Ptr;
    CHECK(call.rec.Result.Kind == dkStatus);
    /* When the log does not fit the probe, nothing may be copied. A retry with exactly total bytes
       must copy all of them and end in CR LF; a log "ok\r\n" gives 0 and total 4, then 4. */
    if (total > 1) {
      CHECK(copied == 0);
      char *text = malloc((size_t)total);
      call.rec.Data.Ptr = (uintptr_t)text;
      call.rec.Data.Size = total;
      CHECK(x->GetLogEx(&call.rec) == total);
      CHECK(text[total - 2] == '\r' && text[total - 1] == '\n');
      free(text);
    }
  }

  /* The module is unloaded before its instance is freed. */
  CHECK(Command(x, handle, ZYM_CMD_UNLOAD, 0) == ZYM_PLUGIN_OK);
  Prepare(&call, handle);
  CHECK(x->Free(&call.rec) == ZYM_PLUGIN_OK);
  /* Once freed, the handle must be refused. */
  CHECK(x->Free(&call.rec) == ZYM_PLUGIN_REFUSED); /* no longer there */
  /* A final Free with handle 0 carries ShutdownRequest as a dkControl datum and must be answered
     OK. */
  Prepare(&call, 0);
  call.rec.Data.Kind = dkControl;
  call.rec.Data.Ptr = ShutdownRequest;
  CHECK(x->Free(&call.rec) == ZYM_PLUGIN_OK);
  return 0;
}

/* Exit 2 for a usage, load or missing-export error, 1 when a check failed, 0 when every check
   passed. */
int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <plug-in library>\n", argv[0]);
    return 2;
  }
  Library library = OpenLibrary(argv[1]);
  if (!library) {
    fprintf(stderr, "%s\n", LibraryError());
    return 2;
  }
  /* Each symbol is stored through a void ** because C does not convert object pointers to function
     pointers directly; this relies on both having the same representation, as POSIX requires for
     dlsym. */
  Exports x;
  *(void **)&x.Create = LibrarySymbol(library, "CreatePluginInstance");
  *(void **)&x.Free = LibrarySymbol(library, "FreePluginInstance");
  *(void **)&x.GetModuleInfo = LibrarySymbol(library, "GetModuleInfo");
  *(void **)&x.GetOptionsDialog = LibrarySymbol(library, "GetOptionsDialog");
  *(void **)&x.ShowOptionsDialog = LibrarySymbol(library, "ShowOptionsDialog");
  *(void **)&x.Execute = LibrarySymbol(library, "ExecutePluginCommand");
  *(void **)&x.ProcessData = LibrarySymbol(library, "ProcessData");
  *(void **)&x.GetLogEx = LibrarySymbol(library, "GetLogEx");
  /* All eight exports are required before any is called. */
  if (!x.Create || !x.Free || !x.GetModuleInfo || !x.GetOptionsDialog || !x.ShowOptionsDialog || !x.Execute ||
      !x.ProcessData || !x.GetLogEx) {
    fprintf(stderr, "an export is missing\n");
    return 2;
  }
  const int failed = Run(&x);
  /* The library is closed even when a check failed. */
  CloseLibrary(library);
  if (!failed) printf("every export answered as the headers say\n");
  return failed;
}

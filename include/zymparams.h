/*
 * zymparams.h - the parameter-list interfaces of the DNP3 plug-in.
 *
 * Every command parameter, result and parsed data packet crosses the module
 * boundary as a named-value list. A host that is not built with the plug-in's
 * own tools sees such a list through reference-counted interfaces in the COM
 * memory layout: an interface pointer points to a pointer to a table of
 * function pointers; the first three entries are QueryInterface, AddRef and
 * Release; every method takes the interface pointer as its first argument.
 * The vtable structures below list the methods in slot order.
 *
 * Flavours. Each interface exists twice: the "A" flavour passes names as
 * zero-terminated 8-bit text in the process ANSI code page (Windows-1252 on
 * POSIX), the "W" flavour as zero-terminated UTF-16 text (converted to the ANSI
 * code page inside; characters it cannot hold are lost). Values always travel
 * as variants (zymVARIANT) in the layout of the system's VARIANT.
 *
 * Identities. An item interface answers QueryInterface for IID_IzymParamsListItemA
 * and IID_IzymParamsListItemW with one and the same pointer (the W table begins
 * with the A methods). A list answers for IID_IzymParamsListA and
 * IID_IzymParamsListW with two different pointers that share one reference
 * count. Every other identifier gives ZYM_E_NOINTERFACE and a NULL pointer.
 *
 * Results. Methods returning int32_t are HRESULT methods: ZYM_S_OK on success,
 * ZYM_E_UNEXPECTED when anything failed inside. Before doing anything they set
 * their out-interface to NULL and every byte of their out-variant to zero;
 * on failure these stay cleared. The other methods return their value directly
 * (a neutral value - 0, NULL, false - when they cannot do their work).
 *
 * Who owns what:
 *   - An interface handed out (GetItem, FindItem, Add, Insert, SetValue,
 *     AddItem, QueryInterface) carries one reference; the receiver releases it.
 *   - A variant handed out (GetValue, GetValueW, GetValueDef) is a copy that
 *     the receiver clears. Text always leaves as type 8 (a BSTR from
 *     zymSysAllocStringLen; free it with zymSysFreeString, see zymplatform.h).
 *   - A variant handed in stays the caller's; the plug-in copies it.
 *   - A name returned by an item (GetName, GetNameW, GetKey) points into the
 *     item interface and stays valid until that interface is released or a
 *     name is set through it; it is NULL when the text is empty.
 *   - An item interface stays valid only while its item is in its list; a list
 *     interface over a list that the plug-in lends stays valid for the call.
 *
 * Text in incoming values (Add, Insert, SetValue of a list; SetValue and
 * SetValueW of an item): type ZYM_VT_STRING (0x100) with a non-NULL payload
 * pointer is zero-terminated 8-bit text for the A flavour and zero-terminated
 * UTF-16 text for the W flavour; type ZYM_VT_USTRING (0x102) is zero-terminated
 * UTF-16 text for both. Either is stored as type 8. Every other value is copied
 * as it stands.
 *
 * Raw lists. Where the host contract allows either a raw list object or an
 * interface, the plug-in tells them apart by the 32-bit word 16 bytes into the
 * referenced memory: a raw list holds ZYM_PARAMS_LIST_SIGNATURE there.
 *
 * Calling convention: __stdcall on 32-bit Windows, the platform default
 * everywhere else. Booleans are one byte (0 false, 1 true).
 */
#ifndef ZYMPARAMS_H
#define ZYMPARAMS_H

#include <stddef.h>
#include <stdint.h>

#include "zymplatform.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && !defined(_WIN64)
#  define ZYMPARAMS_CALL __stdcall
#else
#  define ZYMPARAMS_CALL
#endif

#if defined(__cplusplus)
#  define ZYMPARAMS_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#  define ZYMPARAMS_CHAR16 char16_t
#else
#  define ZYMPARAMS_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#  define ZYMPARAMS_CHAR16 uint16_t
#endif

/* UTF-16 code unit of W-flavour names (char16_t in C++). */
typedef ZYMPARAMS_CHAR16 zymChar16;

/* ---- Result codes -------------------------------------------------------- */
#define ZYM_S_OK          ((int32_t)0)
#define ZYM_E_UNEXPECTED  ((int32_t)0x8000FFFFu)
#define ZYM_E_NOINTERFACE ((int32_t)0x80004002u)

/* A raw list object holds this word 16 bytes into its memory while it lives. */
#ifndef ZYM_PARAMS_LIST_SIGNATURE
#  define ZYM_PARAMS_LIST_SIGNATURE 0x0FDE2E4Bu
#endif

/* Type tag of a row marker item ("$NEW_ROW$", Null value, state 2). Items of
 * one table row are followed by a row marker. */
#define ZYM_ROW_MARKER_TYPE 0xFF01u

/* ---- Variants -------------------------------------------------------------
 * The OLE Automation variant: a 16-bit type code, three reserved words and
 * the payload at offset 8. On Windows it is the system's VARIANT, whose
 * payload also holds a record (two pointers): 16 bytes on x86, 24 on x86-64;
 * there a host may clear and copy these values with oleaut32 (VariantClear,
 * VariantCopy). Elsewhere it is 16 bytes. Type codes: */
enum {
  ZYM_VT_EMPTY = 0, ZYM_VT_NULL = 1, ZYM_VT_I2 = 2, ZYM_VT_I4 = 3, ZYM_VT_R4 = 4,
  ZYM_VT_R8 = 5, ZYM_VT_CY = 6, ZYM_VT_DATE = 7, ZYM_VT_BSTR = 8, ZYM_VT_BOOL = 11,
  ZYM_VT_I1 = 16, ZYM_VT_UI1 = 17, ZYM_VT_UI2 = 18, ZYM_VT_UI4 = 19, ZYM_VT_I8 = 20,
  ZYM_VT_STRING = 0x100,  /* in only: zero-terminated text, see above */
  ZYM_VT_USTRING = 0x102  /* in only: zero-terminated UTF-16 text */
};

typedef struct zymVARIANT {
  uint16_t vt;
  uint16_t reserved1, reserved2, reserved3;
  union {
    int16_t iVal;
    int32_t lVal;
    float fltVal;
    double dblVal;
    int64_t cyVal;    /* currency: value * 10000 */
    double date;      /* days since 1899-12-30 */
    zymBSTR bstrVal;
    int16_t boolVal;  /* -1 true, 0 false */
    int8_t cVal;
    uint8_t bVal;
    uint16_t uiVal;
    uint32_t ulVal;
    int64_t llVal;
    const void *ptr;  /* payload of ZYM_VT_STRING and ZYM_VT_USTRING */
#ifdef _WIN32
    struct {
      void *pvRecord;
      void *pRecInfo;
    } record;         /* the system's VT_RECORD payload; sizes the union as VARIANT's */
#endif
  } u;
} zymVARIANT;

#if defined(_WIN64)
ZYMPARAMS_STATIC_ASSERT(sizeof(zymVARIANT) == 24, "a variant is the 24 bytes of the system's VARIANT");
#else
ZYMPARAMS_STATIC_ASSERT(sizeof(zymVARIANT) == 16, "a variant is 16 bytes");
#endif
ZYMPARAMS_STATIC_ASSERT(offsetof(zymVARIANT, u) == 8, "variant payload at 8");

/* ---- Interface identifiers ----------------------------------------------- */
typedef struct zymGUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} zymGUID;

static const zymGUID IID_IzymParamsListItemA =
    {0x33316D29, 0x0F86, 0x41C4, {0x8D, 0xB4, 0x3F, 0xE9, 0x75, 0x61, 0x58, 0xB4}};
static const zymGUID IID_IzymParamsListItemW =
    {0x33316D29, 0x0F86, 0x41C4, {0x8D, 0xB4, 0x3F, 0xE9, 0x75, 0x61, 0x58, 0xB6}};
static const zymGUID IID_IzymParamsListA =
    {0x33316D29, 0x0F86, 0x41C4, {0x8D, 0xB4, 0x3F, 0xE9, 0x75, 0x61, 0x58, 0xB1}};
static const zymGUID IID_IzymParamsListW =
    {0x33316D29, 0x0F86, 0x41C4, {0x8D, 0xB4, 0x3F, 0xE9, 0x75, 0x61, 0x58, 0xB2}};

typedef struct IzymParamsListItemA IzymParamsListItemA;
typedef struct IzymParamsListItemW IzymParamsListItemW;
typedef struct IzymParamsListA IzymParamsListA;
typedef struct IzymParamsListW IzymParamsListW;

#define ZYMPARAMS_METHOD(ret, name) ret (ZYMPARAMS_CALL *name)

/* IUnknown, slots 0-2. */
#define ZYMPARAMS_IUNKNOWN(Self)                                                       \
  ZYMPARAMS_METHOD(int32_t, QueryInterface)(Self *self, const zymGUID *iid, void **out); \
  ZYMPARAMS_METHOD(uint32_t, AddRef)(Self *self);                                        \
  ZYMPARAMS_METHOD(uint32_t, Release)(Self *self)

/* ---- Item interfaces ----------------------------------------------------- */

/* IzymParamsListItemA, slots 3-13. The key is the interface's own text (the
 * name with A-Z lower-cased, as UTF-8); SetKey changes only that text, not
 * the item in its list. SetName does not change the key either. */
#define ZYMPARAMS_ITEM_A_METHODS(Self)                                \
  ZYMPARAMS_IUNKNOWN(Self);                                           \
  ZYMPARAMS_METHOD(void, SetKey)(Self *self, const char *key);        \
  ZYMPARAMS_METHOD(void, SetDataType)(Self *self, uint32_t dataType); \
  ZYMPARAMS_METHOD(void, SetState)(Self *self, uint8_t state);        \
  ZYMPARAMS_METHOD(const char *, GetKey)(Self *self);                 \
  ZYMPARAMS_METHOD(uint32_t, GetDataType)(Self *self);                \
  ZYMPARAMS_METHOD(uint8_t, GetState)(Self *self);                    \
  ZYMPARAMS_METHOD(int32_t, SetValue)(Self *self, const zymVARIANT *value); \
  ZYMPARAMS_METHOD(int32_t, GetValue)(Self *self, zymVARIANT *value); \
  ZYMPARAMS_METHOD(void, SetName)(Self *self, const char *name);      \
  ZYMPARAMS_METHOD(const char *, GetName)(Self *self);                \
  ZYMPARAMS_METHOD(uint8_t, IsRowMarker)(Self *self)

typedef struct IzymParamsListItemAVtbl {
  ZYMPARAMS_ITEM_A_METHODS(IzymParamsListItemA);
} IzymParamsListItemAVtbl;

struct IzymParamsListItemA {
  const IzymParamsListItemAVtbl *lpVtbl;
};

/* IzymParamsListItemW: the A slots, then slots 14-17. */
typedef struct IzymParamsListItemWVtbl {
  ZYMPARAMS_ITEM_A_METHODS(IzymParamsListItemW);
  ZYMPARAMS_METHOD(void, SetNameW)(IzymParamsListItemW *self, const zymChar16 *name);
  ZYMPARAMS_METHOD(const zymChar16 *, GetNameW)(IzymParamsListItemW *self);
  ZYMPARAMS_METHOD(int32_t, SetValueW)(IzymParamsListItemW *self, const zymVARIANT *value);
  ZYMPARAMS_METHOD(int32_t, GetValueW)(IzymParamsListItemW *self, zymVARIANT *value);
} IzymParamsListItemWVtbl;

struct IzymParamsListItemW {
  const IzymParamsListItemWVtbl *lpVtbl;
};

/* ---- List interfaces ----------------------------------------------------- */

/* Slots 3-11, shared by both flavours. Start and Stop are item indexes; 0 and
 * -1 mean the whole list, Stop -2 the rest of the row that Start is in.
 * FindRowEnd gives the index of the row marker ending the row that begins at
 * Start, or of the last item when no marker follows (isMarker tells which);
 * false when Start is past the end. AddListAsRow takes a list interface handed
 * out by this plug-in (either flavour) and appends its items, then a row
 * marker unless they already end with one; NULL appends only the marker, and
 * a list interface of another module is ignored (copy its items one by one
 * with Add instead). Delete of an index past the end does nothing. */
#define ZYMPARAMS_LIST_COMMON_METHODS(Self)                                         \
  ZYMPARAMS_IUNKNOWN(Self);                                                         \
  ZYMPARAMS_METHOD(int32_t, GetCount)(Self *self);                                  \
  ZYMPARAMS_METHOD(uint32_t, GetSignature)(Self *self);                             \
  ZYMPARAMS_METHOD(int32_t, GetTag)(Self *self);                                    \
  ZYMPARAMS_METHOD(void, SetTag)(Self *self, int32_t tag);                          \
  ZYMPARAMS_METHOD(void, Clear)(Self *self);                                        \
  ZYMPARAMS_METHOD(void, Delete)(Self *self, int32_t index);                        \
  ZYMPARAMS_METHOD(uint8_t, FindRowEnd)(Self *self, int32_t start, int32_t *index,  \
                                        uint8_t *isMarker);                         \
  ZYMPARAMS_METHOD(void, EndRow)(Self *self);                                       \
  ZYMPARAMS_METHOD(void, AddListAsRow)(Self *self, void *sourceList)

/* IzymParamsListA, slots 12-22. AddList and AddListRange take a raw list
 * object. Add, Insert and SetValue give a NULL item for a blank name; GetItem
 * gives NULL for an index out of range; all of these still return ZYM_S_OK.
 * AddItem copies an item's name and value (not its key, type or state). */
typedef struct IzymParamsListAVtbl {
  ZYMPARAMS_LIST_COMMON_METHODS(IzymParamsListA);
  ZYMPARAMS_METHOD(int32_t, GetItem)(IzymParamsListA *self, int32_t index, IzymParamsListItemA **item);
  ZYMPARAMS_METHOD(int32_t, AddList)(IzymParamsListA *self, const void *rawList, uint8_t *added);
  ZYMPARAMS_METHOD(int32_t, AddListRange)(IzymParamsListA *self, const void *rawList, int32_t start,
                                          int32_t stop, uint8_t *added);
  ZYMPARAMS_METHOD(int32_t, FindItem)(IzymParamsListA *self, const char *name, int32_t start,
                                      int32_t stop, IzymParamsListItemA **item);
  ZYMPARAMS_METHOD(int32_t, IndexOf)(IzymParamsListA *self, const char *name, int32_t start,
                                     int32_t stop, int32_t *index);
  ZYMPARAMS_METHOD(int32_t, GetValue)(IzymParamsListA *self, const char *name, int32_t start,
                                      int32_t stop, zymVARIANT *value);
  ZYMPARAMS_METHOD(int32_t, GetValueDef)(IzymParamsListA *self, const char *name,
                                         const zymVARIANT *def, int32_t start, int32_t stop,
                                         zymVARIANT *value);
  ZYMPARAMS_METHOD(int32_t, Add)(IzymParamsListA *self, const char *name, const zymVARIANT *value,
                                 IzymParamsListItemA **item);
  ZYMPARAMS_METHOD(int32_t, Insert)(IzymParamsListA *self, int32_t index, const char *name,
                                    const zymVARIANT *value, IzymParamsListItemA **item);
  ZYMPARAMS_METHOD(int32_t, SetValue)(IzymParamsListA *self, const char *name,
                                      const zymVARIANT *value, uint8_t createIfMissing,
                                      IzymParamsListItemA **item);
  ZYMPARAMS_METHOD(int32_t, AddItem)(IzymParamsListA *self, IzymParamsListItemA *source,
                                     IzymParamsListItemA **item);
} IzymParamsListAVtbl;

struct IzymParamsListA {
  const IzymParamsListAVtbl *lpVtbl;
};

/* IzymParamsListW, slots 12-22: names are UTF-16; AddList and AddListRange
 * take a list interface handed out by this plug-in instead of a raw list;
 * AddItem reads the source's GetNameW and GetValueW. */
typedef struct IzymParamsListWVtbl {
  ZYMPARAMS_LIST_COMMON_METHODS(IzymParamsListW);
  ZYMPARAMS_METHOD(int32_t, GetItem)(IzymParamsListW *self, int32_t index, IzymParamsListItemW **item);
  ZYMPARAMS_METHOD(int32_t, AddList)(IzymParamsListW *self, void *sourceList, uint8_t *added);
  ZYMPARAMS_METHOD(int32_t, AddListRange)(IzymParamsListW *self, void *sourceList, int32_t start,
                                          int32_t stop, uint8_t *added);
  ZYMPARAMS_METHOD(int32_t, FindItem)(IzymParamsListW *self, const zymChar16 *name, int32_t start,
                                      int32_t stop, IzymParamsListItemW **item);
  ZYMPARAMS_METHOD(int32_t, IndexOf)(IzymParamsListW *self, const zymChar16 *name, int32_t start,
                                     int32_t stop, int32_t *index);
  ZYMPARAMS_METHOD(int32_t, GetValue)(IzymParamsListW *self, const zymChar16 *name, int32_t start,
                                      int32_t stop, zymVARIANT *value);
  ZYMPARAMS_METHOD(int32_t, GetValueDef)(IzymParamsListW *self, const zymChar16 *name,
                                         const zymVARIANT *def, int32_t start, int32_t stop,
                                         zymVARIANT *value);
  ZYMPARAMS_METHOD(int32_t, Add)(IzymParamsListW *self, const zymChar16 *name,
                                 const zymVARIANT *value, IzymParamsListItemW **item);
  ZYMPARAMS_METHOD(int32_t, Insert)(IzymParamsListW *self, int32_t index, const zymChar16 *name,
                                    const zymVARIANT *value, IzymParamsListItemW **item);
  ZYMPARAMS_METHOD(int32_t, SetValue)(IzymParamsListW *self, const zymChar16 *name,
                                      const zymVARIANT *value, uint8_t createIfMissing,
                                      IzymParamsListItemW **item);
  ZYMPARAMS_METHOD(int32_t, AddItem)(IzymParamsListW *self, IzymParamsListItemW *source,
                                     IzymParamsListItemW **item);
} IzymParamsListWVtbl;

struct IzymParamsListW {
  const IzymParamsListWVtbl *lpVtbl;
};

#undef ZYMPARAMS_ITEM_A_METHODS
#undef ZYMPARAMS_LIST_COMMON_METHODS
#undef ZYMPARAMS_IUNKNOWN
#undef ZYMPARAMS_METHOD

/* Slot counts, for hosts that build tables of their own. */
ZYMPARAMS_STATIC_ASSERT(sizeof(IzymParamsListItemAVtbl) == 14 * sizeof(void (*)(void)), "item A: 14 slots");
ZYMPARAMS_STATIC_ASSERT(sizeof(IzymParamsListItemWVtbl) == 18 * sizeof(void (*)(void)), "item W: 18 slots");
ZYMPARAMS_STATIC_ASSERT(sizeof(IzymParamsListAVtbl) == 23 * sizeof(void (*)(void)), "list A: 23 slots");
ZYMPARAMS_STATIC_ASSERT(sizeof(IzymParamsListWVtbl) == 23 * sizeof(void (*)(void)), "list W: 23 slots");

#ifdef __cplusplus
}
#endif

#endif /* ZYMPARAMS_H */

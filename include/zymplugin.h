/*
 * zymplugin.h - the interface between a host application and the DNP3 plug-in.
 *
 * A host loads the plug-in library (dnp3.so on Linux, dnp3.dll on Windows) and
 * drives it through the eight functions declared at the end of this header.
 * Every call passes one TPluginCallRec that the host owns; the plug-in reads
 * and writes the host's copy directly while the call runs.
 *
 * Related headers:
 *   zymparams.h    the parameter-list and list-item interfaces (COM layout):
 *                  identifiers, slot order, result codes. Every parameter,
 *                  result and parsed packet crosses the boundary through them.
 *   zymplatform.h  the platform runtime shared by host and plug-in (POSIX:
 *                  libplatform.so): ticks, the BSTR allocator, hidden windows,
 *                  posted and sent messages, timers and the message loop.
 *
 * Calling convention: __stdcall for the exports, the host callbacks and the
 * interface methods on 32-bit Windows; the platform's default everywhere else.
 *
 * Sizes. Every field that holds an address or a handle is address-sized: on a
 * 32-bit target the call record is 102 bytes, a data block 13 and the module
 * information header 33; on a 64-bit target 118, 17 and 41. A host always
 * puts sizeof(TPluginCallRec) into StructSize.
 *
 * Booleans are one byte (0 false, 1 true) as parameters and results; inside a
 * variant (type 11) they are VARIANT_BOOL (-1 true, 0 false).
 *
 * Who allocates and frees what:
 *   - Text in a variant of type 8 is a BSTR from the shared allocator
 *     (oleaut32 on Windows; zymSysAllocStringLen / zymSysFreeString of
 *     zymplatform.h on POSIX). The side that clears a variant frees its text;
 *     a value the plug-in hands out is the caller's to clear.
 *   - A buffer the plug-in places in or grows in a data block of kind 4
 *     (dkBuffer) comes from the allocator host and plug-in share: the C
 *     library's malloc / realloc / free on POSIX, CoTaskMemAlloc /
 *     CoTaskMemRealloc / CoTaskMemFree on Windows. After the call the buffer
 *     belongs to the host, who frees it. A host that hands port octets in a
 *     kind-4 block allocates them the same way, because the plug-in may grow
 *     or replace that buffer with the parsed packets' text.
 *   - The module information record and the options-dialog answer are written
 *     into buffers the host provides; the plug-in never keeps them.
 *   - Interfaces handed out by the list interfaces carry one reference that
 *     the receiver releases.
 */
#ifndef ZYMPLUGIN_H
#define ZYMPLUGIN_H

#include <stddef.h>
#include <stdint.h>

#include "zymparams.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && !defined(_WIN64)
#  define ZYMPLUGIN_CALL __stdcall
#else
#  define ZYMPLUGIN_CALL
#endif

#if defined(__cplusplus)
#  define ZYMPLUGIN_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#  define ZYMPLUGIN_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* ---- Result codes of the exports --------------------------------------- */
#define ZYM_PLUGIN_OK           0   /* success */
#define ZYM_PLUGIN_REFUSED     (-1) /* bad record, no such instance, missing parameter */
#define ZYM_PLUGIN_NOT_HANDLED (-2) /* command not handled */
#define ZYM_PLUGIN_ERROR       (-3) /* an error was caught and logged */

/* ---- Data blocks --------------------------------------------------------- */
enum {
  dkList = 1,         /* Ptr: a raw list object of the plug-in's own kind */
  dkByteCount = 2,   /* Ptr: number of bytes written into the Data buffer */
  dkBuffer = 4,       /* Ptr: address of Size bytes (shared allocator) */
  dkStatus = 5,       /* Ptr: a 32-bit status or length, zero-extended */
  dkControl = 6,      /* Ptr: a control code (ShutdownRequest) */
  dkListObject = 8,  /* Ptr: a raw list object */
  dkListIntf = 9     /* Ptr: address of an IzymParamsListA* */
};

/* FreePluginInstance with a Data block of kind 6 and this Ptr: library shutdown. */
enum { ShutdownRequest = 0xFF01 };

/* Params, and the Ptr of a block of kind 1 or 8, may reference a raw list
 * object: it holds ZYM_PARAMS_LIST_SIGNATURE (zymparams.h) 16 bytes into its
 * memory; anything else that Params references is taken as the address of an
 * IzymParamsListA* reference. Because that word is read, a host keeps its
 * interface reference at the start of at least 20 readable bytes (for example
 * the first field of a struct) whose bytes 16-19 do not hold the signature.
 * A block of kind 1 or 8 whose Ptr holds no raw list (Ptr 0 included) is no
 * list at all: nothing is read from it, and no packet is delivered into it.
 * While a call runs, the plug-in points Params and such blocks at its own
 * copies and gives the host's values back before it returns. */

#pragma pack(push, 1)

typedef struct TPluginDataBlock {
  int32_t Count;   /* the Result block counts delivered packets */
  int32_t Size;    /* bytes at Ptr, a buffer capacity, or a needed size */
  uint8_t Kind;    /* dk* above */
  uintptr_t Ptr;   /* address, or a 32-bit value zero-extended */
} TPluginDataBlock;

/* CallFlags bit set by the plug-in while a call runs on an interface Params. */
#define ZYM_CALLFLAG_PARAMS_INTF 0x40u

/* CallTypes: module-type bits 0-7. Bits with a meaning on the data path: */
#define ZYM_CT_KEEP_EMPTY_LIST  0x01u /* keep empty input lists */
#define ZYM_CT_DATA_REQUIRED    0x04u /* input data required, completion reported */
#define ZYM_CT_REPORT_COMPLETE  0x08u /* completion reported */
#define ZYM_CT_COPY_DATA        0x20u /* copy Data to Result when the module has no data hook */

typedef struct TPluginCallRec {
  uint32_t StructSize;      /* sizeof(TPluginCallRec) */
  uint8_t CallFlags;        /* given back as it came */
  uintptr_t PluginHandle;   /* from CreatePluginInstance; 0 before */
  uint32_t ModuleIndex;     /* the host's number for this instance */
  uint32_t DataSourceId;    /* the data source the call concerns */
  uint32_t Reserved1;
  uint8_t CallTypes;        /* module-type bits the call concerns */
  void *Params;             /* IzymParamsListA** or a raw list object */
  TPluginDataBlock Data;    /* port bytes in, packet text or host buffer */
  TPluginDataBlock Result;  /* result list, or status out */
  uint8_t Reserved2[50];
} TPluginCallRec;

/* Header of the module information record; the texts follow it. */
typedef struct TPluginModuleInfo {
  uint32_t StructSize;          /* in: size of the host's buffer; kept */
  uint32_t ModuleTypes;         /* bits 0-7 module types, bits 16-18 capabilities */
  uint32_t InterfaceVersion;    /* low word 4, high word 0 */
  float ModuleVersion;
  uint8_t InfoFlag;
  uint32_t DescriptionLength;   /* bytes of UTF-8, not terminated */
  const char *Description;      /* inside the host's buffer, NULL when empty */
  uint32_t CommandsLength;      /* bytes of UTF-8 custom command text */
  const char *Commands;         /* inside the host's buffer, NULL when empty */
} TPluginModuleInfo;

#pragma pack(pop)

#if UINTPTR_MAX == 0xFFFFFFFFu
ZYMPLUGIN_STATIC_ASSERT(sizeof(TPluginDataBlock) == 13, "data block is 13 bytes");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginDataBlock, Kind) == 8, "Kind at 8");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginDataBlock, Ptr) == 9, "Ptr at 9");
ZYMPLUGIN_STATIC_ASSERT(sizeof(TPluginCallRec) == 102, "call record is 102 bytes");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginCallRec, PluginHandle) == 5, "PluginHandle at 5");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginCallRec, ModuleIndex) == 9, "ModuleIndex at 9");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginCallRec, DataSourceId) == 13, "DataSourceId at 13");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginCallRec, CallTypes) == 21, "CallTypes at 21");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginCallRec, Params) == 22, "Params at 22");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginCallRec, Data) == 26, "Data at 26");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginCallRec, Result) == 39, "Result at 39");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginCallRec, Reserved2) == 52, "tail at 52");
ZYMPLUGIN_STATIC_ASSERT(sizeof(TPluginModuleInfo) == 33, "module info header is 33 bytes");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginModuleInfo, InfoFlag) == 16, "InfoFlag at 16");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginModuleInfo, DescriptionLength) == 17, "description length at 17");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginModuleInfo, Description) == 21, "description address at 21");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginModuleInfo, CommandsLength) == 25, "commands length at 25");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginModuleInfo, Commands) == 29, "commands address at 29");
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
ZYMPLUGIN_STATIC_ASSERT(sizeof(TPluginDataBlock) == 17, "data block is 17 bytes");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginDataBlock, Kind) == 8, "Kind at 8");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginDataBlock, Ptr) == 9, "Ptr at 9");
ZYMPLUGIN_STATIC_ASSERT(sizeof(TPluginCallRec) == 118, "call record is 118 bytes");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginCallRec, PluginHandle) == 5, "PluginHandle at 5");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginCallRec, ModuleIndex) == 13, "ModuleIndex at 13");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginCallRec, DataSourceId) == 17, "DataSourceId at 17");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginCallRec, CallTypes) == 25, "CallTypes at 25");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginCallRec, Params) == 26, "Params at 26");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginCallRec, Data) == 34, "Data at 34");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginCallRec, Result) == 51, "Result at 51");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginCallRec, Reserved2) == 68, "tail at 68");
ZYMPLUGIN_STATIC_ASSERT(sizeof(TPluginModuleInfo) == 41, "module info header is 41 bytes");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginModuleInfo, InfoFlag) == 16, "InfoFlag at 16");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginModuleInfo, DescriptionLength) == 17, "description length at 17");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginModuleInfo, Description) == 21, "description address at 21");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginModuleInfo, CommandsLength) == 29, "commands length at 29");
ZYMPLUGIN_STATIC_ASSERT(offsetof(TPluginModuleInfo, Commands) == 33, "commands address at 33");
#endif

/* Interface version reported in the module information record. */
#define ZYM_PLUGIN_INTERFACE_VERSION 4u

/* ---- Options dialog ------------------------------------------------------
 * GetOptionsDialog: Data holds a host buffer (Ptr, capacity Size) with the
 * zero-terminated name of the wanted form, or an empty name for the default
 * form. The answer goes into that buffer: a header of six uint32_t (offset
 * and length of the form stream, of the extra text and of the script, in that
 * order, the first offset being 24), then the three parts back to back. */
typedef struct TPluginOptionsAnswer {
  uint32_t FormOffset, FormLength;
  uint32_t ExtraOffset, ExtraLength;
  uint32_t ScriptOffset, ScriptLength;
} TPluginOptionsAnswer;

/* Result.Ptr after GetOptionsDialog (Result.Kind 5, unless noted). */
#define ZYM_GETOPT_NO_INSTANCE   1u
#define ZYM_GETOPT_NOTHING       2u
#define ZYM_GETOPT_TOO_SMALL     3u /* Result.Size holds the bytes needed */
/* any other value, with Result.Kind 2: the bytes written into the Data buffer */

/* Result.Ptr after ShowOptionsDialog (Result.Kind 5). */
#define ZYM_SHOWOPT_REFUSED      0u
#define ZYM_SHOWOPT_ACCEPTED     1u
#define ZYM_SHOWOPT_NO_INSTANCE  2u
#define ZYM_SHOWOPT_NO_HANDLER   3u
#define ZYM_SHOWOPT_UNFINISHED   4u

/* ---- Log ------------------------------------------------------------------
 * GetLogEx copies every waiting line into the Data buffer (Ptr, capacity
 * Size), each line followed by CR LF, no terminating zero, and returns the
 * bytes copied. Result.Ptr holds the length of the whole text; a buffer too
 * small returns 0 and keeps the lines, a buffer of size 0 discards them.
 * The first byte of each line is its kind + 1 (1 error, 2 warning,
 * 3 information), plus 0x80 when the line is marked. Identical consecutive
 * lines come once, followed by " x" and their count. */
#define ZYM_LOG_ERROR   0
#define ZYM_LOG_WARNING 1
#define ZYM_LOG_INFO    2

/* ---- Window messages posted to the window named by MSG-PROC-HANDLE --------
 * wParam = ModuleIndex, lParam = 0. A host on POSIX creates that window with
 * zymplatform.h and runs the message loop on the thread that sends
 * SET-STATE; when posting fails the plug-in sends with a 1000 ms time-out. */
#define ZYM_WM_LOG_WAITING     0x711u /* log lines are waiting: call GetLogEx */
#define ZYM_WM_RELOAD_SETTINGS 0x714u /* call LOAD-SETTINGS-NOW on this instance */

/* ---- Lists of the host -------------------------------------------------------
 * A host that passes its own IzymParamsListA (in Params, or in a kind-9
 * block) needs only these methods to be real; the plug-in calls no others on
 * a host's list:
 *   AddRef, Release           it holds the list while a call runs;
 *   GetValue, IndexOf         parameters by name (start 0, stop -1), the
 *                             Data list's items;
 *   SetValue                  the item RESULT, with createIfMissing 0;
 *   GetCount                  whether a Data list is empty;
 *   Clear, Add                the Result list: packet values, one Add per
 *                             value, the list emptied first unless packets are
 *                             appended;
 * and on the item that Add hands out: SetKey, SetDataType, SetState, Release.
 * Add must copy the value it is given (the variant is the plug-in's and is
 * cleared after the call); an Add that hands out no item is accepted. */

/* ---- Parsed data packets ---------------------------------------------------
 * ProcessData hands back each decoded packet as one row of the Result
 * block's list (rows end with a row marker; Result.Count grows by one per
 * packet) and its raw text in the Data block, as a kind-4 buffer that the
 * plug-in placed there or grew from the host's own buffer; the texts of
 * several packets are joined by this separator. When no packet text was
 * written, Data.Ptr comes back 0 (the input counts as consumed): a host keeps
 * its own reference to a buffer it passed in and frees it itself. */
#define ZYM_PACKET_SEPARATOR "<{[::]}>"

/* ---- Commands (parameter COMMAND of ExecutePluginCommand) -----------------
 * SET-STATE: RESULT is an input here. With RESULT 1 the module types of the
 * record's CallTypes bits are enabled, with any other value disabled; the
 * other types keep their state. Without RESULT only DATA-SOURCES-IN-CFG and
 * DATA-SOURCE-LOAD are taken, and the command answers -1.
 * SAVE-SETTINGS-NOW and LOAD-SETTINGS-NOW answer -2 (ZYM_PLUGIN_NOT_HANDLED)
 * after doing their work: the settings are saved into INI-FILE, or into the
 * registry without it; LOAD-SETTINGS-NOW reads them from INI-FILE and then,
 * unless NO-SAVE is non-zero, saves them to the module's usual place. The
 * answer tells nothing about success; failures are logged. */
#define ZYM_CMD_LOAD                 "LOAD"
#define ZYM_CMD_UNLOAD               "UNLOAD"
#define ZYM_CMD_EVENT                "EVENT"
#define ZYM_CMD_SET_ITEMS            "SET-ITEMS"
#define ZYM_CMD_SET_STATE            "SET-STATE"
#define ZYM_CMD_ITEMS                "ITEMS"
#define ZYM_CMD_EVENTS_SUPPORT       "EVENTS-SUPPORT"
#define ZYM_CMD_GET_MODULE_PARAMETER "GET-MODULE-PARAMETER"
#define ZYM_CMD_SET_MODULE_PARAMETER "SET-MODULE-PARAMETER"
#define ZYM_CMD_SAVE_SETTINGS_NOW    "SAVE-SETTINGS-NOW"
#define ZYM_CMD_LOAD_SETTINGS_NOW    "LOAD-SETTINGS-NOW"

/* ---- Parameter names ---------------------------------------------------------
 * Read by name from the call's parameter list; an absent parameter is one
 * whose value is Empty or Null. Results are written into an item RESULT that
 * the host must put into the list beforehand. */
#define ZYM_PARAM_COMMAND            "COMMAND"
#define ZYM_PARAM_RESULT             "RESULT"
#define ZYM_PARAM_TEMPORARY_LOAD     "TEMPORARY-LOAD"
#define ZYM_PARAM_MSG_PROC_HANDLE    "MSG-PROC-HANDLE"
#define ZYM_PARAM_OWNER_FORM         "OWNER-FORM"
#define ZYM_PARAM_LANGUAGE           "LANGUAGE"
#define ZYM_PARAM_REGISTRY_PATH      "REGISTRY-PATH"
#define ZYM_PARAM_INI_SECTION_PREFIX "INI-SECTION-PREFIX"
#define ZYM_PARAM_INI_FILE           "INI-FILE"
/* HANDLE (LOAD): the host module's handle as the platform's loader gives it
 * (POSIX: dlopen(NULL, ...) or the handle of the host's library; Windows: its
 * HMODULE). A value that is no loaded module's handle is ignored with a
 * warning line, as if HANDLE were absent. */
#define ZYM_PARAM_HANDLE             "HANDLE"
#define ZYM_PARAM_APPLICATION_NAME   "APPLICATION-NAME"
#define ZYM_PARAM_CONFIG_ID          "CONFIG-ID"
#define ZYM_PARAM_EVENT_TYPE         "EVENT-TYPE"
#define ZYM_PARAM_ITEMS              "ITEMS"
#define ZYM_PARAM_DATA_SOURCES_IN_CFG "DATA-SOURCES-IN-CFG" /* "id;name;long name" lines */
#define ZYM_PARAM_DATA_SOURCE_LOAD   "DATA-SOURCE-LOAD"
#define ZYM_PARAM_PARAM              "PARAM"
#define ZYM_PARAM_VALUE              "VALUE"
#define ZYM_PARAM_NO_SAVE            "NO-SAVE"
/* EVENT "PORT-OPEN" and "PORT-CLOSED": the data source whose port it was;
   without it the event concerns every data source of the instance. */
#define ZYM_PARAM_DATA_SOURCE_ID     "DATA-SOURCE-ID"

/* ---- Host callbacks ----------------------------------------------------------
 * Looked up by name in the host module (parameter HANDLE, or the module
 * loaded under APPLICATION-NAME) at the first LOAD. On POSIX the host exports
 * them (link with -rdynamic). Only Quillbox_SendDataEx is called: it puts
 * size bytes on the data source's port; a negative result means not sent. */
typedef int32_t (ZYMPLUGIN_CALL *TQuillboxSendDataEx)(uint32_t moduleIndex, uint32_t dataSourceId,
                                                      int32_t reserved, int32_t zero,
                                                      int32_t flags /* 0x81 */,
                                                      const uint8_t *data, int32_t size);
#define ZYM_HOST_SEND_DATA_EX      "Quillbox_SendDataEx"
#define ZYM_HOST_SEND_NOTIFY       "Quillbox_SendNotify"
#define ZYM_HOST_DATA_SOURCE_DATA  "Quillbox_DataSourceData"
#define ZYM_HOST_DATA_SOURCE_STATE "Quillbox_DataSourceState"
#define ZYM_HOST_MANAGE_DYN_FORM   "Quillbox_ManageDynForm"

/* ---- Module parameters (GET-/SET-MODULE-PARAMETER, parameter PARAM) ---------
 * Among others: LogTitle, Description, ModuleType, ModuleEnabled,
 * ModuleLoadCount, ParserItems, ParserItemsCount, ParserItemNameNNN,
 * ParserItemDescNNN, ParserItemTypeNNN, CustomCommands, ModuleDataPath,
 * AppDataPath, ModuleConfigId, Custom<name> (host-defined values;
 * CustomCOUNT reads their number and clears them when written).
 *
 * AppDataPath on POSIX follows the XDG convention for system-wide data: the
 * all-users application data folder is the first folder of $XDG_DATA_DIRS,
 * else /usr/local/share; the application name (fourth "\"-separated field of
 * REGISTRY-PATH, made safe as a file name) is joined to it. ModuleDataPath
 * adds the configuration id of INI-SECTION-PREFIX ("{name:id}") and the
 * module's folder name, each made safe as a file name; no segment is ever
 * "." or "..". File-system paths use "/" on POSIX and end with it; registry
 * paths keep their backslashes. */

/* Parser item types: DataTypeIndex n names field n + 1 of this text; 17 means no type. */
#define ZYM_FIELD_TYPE_NAMES \
  "String|Memo|Bytes|Blob|Boolean|Float|Smallint|Word|Integer|Date|Time|DateTime|DWord|Byte|Shortint|Int64|Currency|"

/* ---- Exports ---------------------------------------------------------------- */
typedef int32_t (ZYMPLUGIN_CALL *TCreatePluginInstance)(TPluginCallRec *rec);
typedef int32_t (ZYMPLUGIN_CALL *TFreePluginInstance)(TPluginCallRec *rec);
typedef uint8_t (ZYMPLUGIN_CALL *TGetModuleInfo)(TPluginCallRec *rec, void *info, int32_t *needed);
typedef void (ZYMPLUGIN_CALL *TGetOptionsDialog)(TPluginCallRec *rec);
typedef void (ZYMPLUGIN_CALL *TShowOptionsDialog)(TPluginCallRec *rec);
typedef int32_t (ZYMPLUGIN_CALL *TExecutePluginCommand)(TPluginCallRec *rec);
typedef int32_t (ZYMPLUGIN_CALL *TProcessData)(TPluginCallRec *rec);
typedef int32_t (ZYMPLUGIN_CALL *TGetLogEx)(TPluginCallRec *rec);

#if defined(ZYMPLUGIN_BUILDING)
#  if defined(_WIN32)
     /* The library's .def file names the exports, undecorated; dllexport
      * would add the decorated __stdcall names of a 32-bit build. */
#    define ZYMPLUGIN_EXPORT
#  else
#    define ZYMPLUGIN_EXPORT __attribute__((visibility("default")))
#  endif
#else
#  define ZYMPLUGIN_EXPORT
#endif

/* Creates an instance and writes its handle into PluginHandle (which must be 0). */
ZYMPLUGIN_EXPORT int32_t ZYMPLUGIN_CALL CreatePluginInstance(TPluginCallRec *rec);
/* Destroys the instance named by PluginHandle; Data kind 6, Ptr 0xFF01: library shutdown. */
ZYMPLUGIN_EXPORT int32_t ZYMPLUGIN_CALL FreePluginInstance(TPluginCallRec *rec);
/* Fills info (a TPluginModuleInfo header with StructSize = buffer size, then
 * room for the texts); *needed gets the size needed. 1 when everything fit. */
ZYMPLUGIN_EXPORT uint8_t ZYMPLUGIN_CALL GetModuleInfo(TPluginCallRec *rec, void *info, int32_t *needed);
ZYMPLUGIN_EXPORT void ZYMPLUGIN_CALL GetOptionsDialog(TPluginCallRec *rec);
/* Lets the module accept the options the host's form engine edited; on
 * acceptance every instance with the same REGISTRY-PATH reloads its settings
 * (directly on its own thread, otherwise through ZYM_WM_RELOAD_SETTINGS).
 * Inputs: Params (when set) with INI-FILE (the settings file; empty or absent:
 * the registry), LANGUAGE and OWNER-FORM; CallTypes, the module types the
 * options concern; Data may hold a list (kinds 1, 8, 9). The status comes back
 * in Result.Ptr (ZYM_SHOWOPT_*). */
ZYMPLUGIN_EXPORT void ZYMPLUGIN_CALL ShowOptionsDialog(TPluginCallRec *rec);
/* Runs the command named by the parameter COMMAND. */
ZYMPLUGIN_EXPORT int32_t ZYMPLUGIN_CALL ExecutePluginCommand(TPluginCallRec *rec);
/* Hands the octets that arrived on the port of DataSourceId to the module.
 * Refused (-1) when StructSize is wrong, Params is NULL (a record without a
 * parameter list is refused even though ProcessData reads no parameter) or
 * the instance is unknown. The octets come in the Data block:
 *   kind 4   Ptr addresses Size octets from the shared allocator. The packets'
 *            texts are appended behind those octets, separated by
 *            ZYM_PACKET_SEPARATOR (no second separator when the octets already
 *            end with one); the buffer may be grown or moved (realloc), so
 *            the host reads Data.Ptr and Data.Size again after the call;
 *   kind 1, 8  a raw list, kind 9 a list interface: taken by the core and
 *            handed to the module as a list (without CallTypes bit 0 an
 *            empty list counts as no data). The packets' texts then come back
 *            in a new kind-4 buffer.
 * Other kinds carry no octets. Packet values go to the Result block's list
 * (kinds 1, 8, 9); with no list there, nothing is delivered. */
ZYMPLUGIN_EXPORT int32_t ZYMPLUGIN_CALL ProcessData(TPluginCallRec *rec);
ZYMPLUGIN_EXPORT int32_t ZYMPLUGIN_CALL GetLogEx(TPluginCallRec *rec);

#ifdef __cplusplus
}
#endif

#endif /* ZYMPLUGIN_H */

/*
 * Platform runtime shared by a host and the plug-in (libplatform.so on POSIX).
 *
 * The host and every plug-in it loads must see one tick source, one string
 * allocator and one set of hidden windows, so these live in a shared library
 * of their own rather than inside each module.
 *
 * Calling convention: the platform default (cdecl on x86-64 POSIX).
 */
#ifndef ZYMPLATFORM_H
#define ZYMPLATFORM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#  define ZYMRT_API __attribute__((visibility("default")))
#else
#  define ZYMRT_API
#endif

/* ---- Ticks ---------------------------------------------------------------
 * Milliseconds since an arbitrary start, 64 bits. One source for the process.
 * Tests install their own source; passing NULL restores the monotonic clock. */
typedef uint64_t (*zymTickSource)(void);
ZYMRT_API uint64_t zymGetTick64(void);
ZYMRT_API void zymSetTickSource(zymTickSource source);

/* ---- Wide strings (BSTR layout) ------------------------------------------
 * A BSTR points to zero-terminated UTF-16 code units preceded by their 32-bit
 * byte length. Text placed in a variant of type 8 is always allocated here
 * and freed here, by whichever side clears the variant. */
typedef uint16_t zymWideChar;
typedef zymWideChar *zymBSTR;
ZYMRT_API zymBSTR zymSysAllocStringLen(const zymWideChar *text, uint32_t length);
ZYMRT_API void zymSysFreeString(zymBSTR text);
ZYMRT_API uint32_t zymSysStringLen(const zymBSTR text);

#ifdef __cplusplus
}
#endif

#endif /* ZYMPLATFORM_H */

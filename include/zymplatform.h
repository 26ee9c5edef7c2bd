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

/* ---- Threads --------------------------------------------------------------
 * The id of the calling thread (the system's thread id). Windows and their
 * timers belong to the thread that created them, named by this id. */
ZYMRT_API uint32_t zymGetCurrentThreadId(void);

/* ---- Hidden windows, messages and timers -----------------------------------
 * A small message loop of the Win32 kind. A window is an opaque, address-sized
 * handle (0 = none) with a procedure and user data; it belongs to the thread
 * that created it, and its procedure only ever runs on that thread:
 *   - a posted message waits in the owner thread's queue until that thread
 *     takes it (zymPeekMessage / zymGetMessage) and dispatches it;
 *   - a sent message runs the procedure on the owner thread the next time that
 *     thread looks at its queue (or while it waits in a send of its own); the
 *     sender waits for the result. A send to a window of the calling thread
 *     calls the procedure directly;
 *   - a timer produces ZYM_WM_TIMER (wParam = timer id) once its interval has
 *     passed on the shared tick source, when the owner thread looks at its
 *     queue. Timer messages do not pile up: one is produced per look after the
 *     due time, and the next is due one interval after that.
 * A host creates the window it names as its notification window and runs
 * zymRunMessageLoop (or its own zymGetMessage / zymDispatchMessage loop) on the
 * thread that sends the plug-in its state changes.
 *
 * Waits (zymGetMessage, zymWaitMessage, zymSendMessageTimeout) block until a
 * message arrives or a time limit or the next timer is due. With the default
 * tick source they sleep until then; with a replaced tick source they look at
 * the tick again every millisecond, so a test that advances its tick ends them.
 *
 * Windows of a thread are destroyed when the thread ends.
 *
 * On Windows these functions are the system's own (message-only windows,
 * the thread's message queue, SetTimer), so host and plug-in share them
 * without a shared library, and the system's rules hold where they differ:
 *   - timers and waits run on the system's clock; a replaced tick source
 *     changes zymGetTick64 only;
 *   - a sent message not yet taken when its sender's time runs out is
 *     withdrawn, not handled later;
 *   - the quit message comes once no posted message is left, even one
 *     posted after it;
 *   - a window's procedure gets ZYM_WM_TIMER and messages from ZYM_WM_USER
 *     up; the system's own messages to the window go to its default handling;
 *   - a window destroyed from another thread is gone at once for every
 *     function here (its queued messages and timers are dropped); the system
 *     window itself goes when its owner next looks at its queue. A send
 *     already waiting for that window gets 0 as its result;
 *   - handles of destroyed windows may be given out again. */
typedef uintptr_t zymHWND;
typedef uintptr_t zymWPARAM;
typedef intptr_t zymLPARAM;
typedef intptr_t zymLRESULT;
typedef zymLRESULT (*zymWndProc)(zymHWND window, uint32_t message, zymWPARAM wParam,
                                 zymLPARAM lParam, void *userData);

typedef struct zymMSG {
  zymHWND window;   /* 0 for a thread message or the quit message */
  uint32_t message;
  zymWPARAM wParam;
  zymLPARAM lParam;
} zymMSG;

#define ZYM_WM_QUIT 0x0012u  /* wParam = exit code of zymPostQuitMessage */
#define ZYM_WM_TIMER 0x0113u /* wParam = timer id */
#define ZYM_WM_USER 0x0400u  /* first message number free for applications */
#define ZYM_INFINITE 0xFFFFFFFFu
#define ZYM_USER_TIMER_MINIMUM 10u /* shorter timer intervals are raised to this */

/* Creates a window owned by the calling thread. Returns 0 when proc is NULL. */
ZYMRT_API zymHWND zymCreateWindow(zymWndProc proc, void *userData);
/* Destroys a window and drops its timers and queued messages; allowed from any
 * thread. A call of its procedure that is running on the owner thread at that
 * moment completes. Returns 1 when the window existed. */
ZYMRT_API int zymDestroyWindow(zymHWND window);
ZYMRT_API int zymIsWindow(zymHWND window);
/* Owner thread of a window, 0 when there is no such window. */
ZYMRT_API uint32_t zymGetWindowThreadId(zymHWND window);

/* Queues a message for the window's owner thread; 1 on success, 0 when the
 * window does not exist. */
ZYMRT_API int zymPostMessage(zymHWND window, uint32_t message, zymWPARAM wParam, zymLPARAM lParam);
/* Queues a message without a window for a thread that has a queue (a thread
 * that has created a window or looked at its queue); 0 otherwise. */
ZYMRT_API int zymPostThreadMessage(uint32_t threadId, uint32_t message, zymWPARAM wParam,
                                   zymLPARAM lParam);
/* Runs the window procedure on the owner thread and waits at most timeoutMs
 * (ZYM_INFINITE: no limit) for it to finish. Returns 1 and stores the
 * procedure's result in *result (when not NULL) on success; 0 when the window
 * does not exist, its thread ended, or the time ran out. A message whose wait
 * ran out is still handled when the owner thread gets to it, unless the window
 * is destroyed first. */
ZYMRT_API int zymSendMessageTimeout(zymHWND window, uint32_t message, zymWPARAM wParam,
                                    zymLPARAM lParam, uint32_t timeoutMs, zymLRESULT *result);
/* Posts ZYM_WM_QUIT with the exit code to the calling thread. It is taken after
 * every message posted before it and before any timer message. */
ZYMRT_API void zymPostQuitMessage(int exitCode);

/* Starts (or restarts) timer id of a window with an interval in milliseconds;
 * 1 on success, 0 when the window does not exist. */
ZYMRT_API int zymSetTimer(zymHWND window, uintptr_t timerId, uint32_t intervalMs);
/* Stops a timer; 1 when it was running. */
ZYMRT_API int zymKillTimer(zymHWND window, uintptr_t timerId);

/* The calling thread's queue. Each of these first handles the messages sent
 * to the thread's windows. zymPeekMessage does not wait: it returns 1 and
 * fills *msg when a message is there (removing it when remove is non-zero),
 * else 0. zymGetMessage waits for a message, removes it and returns 0 for
 * ZYM_WM_QUIT, 1 otherwise. zymWaitMessage waits at most timeoutMs for a
 * message without taking it; 1 when one is there or when messages sent to
 * the thread were handled meanwhile, 0 when the time ran out. */
ZYMRT_API int zymPeekMessage(zymMSG *msg, int remove);
ZYMRT_API int zymGetMessage(zymMSG *msg);
ZYMRT_API int zymWaitMessage(uint32_t timeoutMs);
/* Calls the procedure of msg->window when it belongs to the calling thread and
 * returns its result; 0 otherwise (thread messages are not dispatched). */
ZYMRT_API zymLRESULT zymDispatchMessage(const zymMSG *msg);
/* zymGetMessage and zymDispatchMessage until the quit message; returns its
 * exit code. */
ZYMRT_API int zymRunMessageLoop(void);

#ifdef __cplusplus
}
#endif

#endif /* ZYMPLATFORM_H */

/*
 * Gives each thread its kernel thread id, read once and then cached per thread.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include "zymplatform.h"

extern "C" uint32_t zymGetCurrentThreadId(void) {
  thread_local const uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
  return id;
}

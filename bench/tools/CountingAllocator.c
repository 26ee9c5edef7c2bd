/* Counts the heap allocations of the program it is preloaded into
   (LD_PRELOAD) and writes the count, as decimal digits, to the file that
   ZYM_ALLOC_COUNT_FILE names when the program ends. Every allocation still
   goes to the C library's own allocator. */
#include <fcntl.h>
#include <stddef.h>
#include <stdlib.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* p, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void* p);

static unsigned long long allocations;

static void Counted(void) { __atomic_fetch_add(&allocations, 1, __ATOMIC_RELAXED); }

void* malloc(size_t size) {
  Counted();
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  Counted();
  return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
  Counted();
  return __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size) {
  Counted();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  void* p = memalign(alignment, size);
  if (!p) return 12; /* ENOMEM */
  *out = p;
  return 0;
}

void free(void* p) { __libc_free(p); }

__attribute__((destructor)) static void WriteCount(void) {
  const char* path = getenv("ZYM_ALLOC_COUNT_FILE");
  if (!path) return;
  char digits[24];
  size_t n = sizeof digits;
  unsigned long long count = __atomic_load_n(&allocations, __ATOMIC_RELAXED);
  do {
    digits[--n] = (char)('0' + count % 10);
    count /= 10;
  } while (count && n);
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  (void)!write(fd, digits + n, sizeof digits - n);
  close(fd);
}

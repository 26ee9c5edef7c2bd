/*
 * The runtime's shared allocator here is simply the C heap: malloc, realloc and free.
 */
#include "platform/SharedMemory.h"

#include <cstdlib>

namespace zym {

void* SharedAlloc(size_t size) { return std::malloc(size); }
void* SharedRealloc(void* block, size_t size) { return std::realloc(block, size); }
void SharedFree(void* block) { std::free(block); }

}  // namespace zym

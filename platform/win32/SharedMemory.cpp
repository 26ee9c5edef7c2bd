/*
 * Takes memory from the COM task allocator, so other modules using that allocator can resize or
 * free these blocks.
 */
#include "platform/SharedMemory.h"

#include <windows.h>
#include <objbase.h>

namespace zym {

void* SharedAlloc(size_t size) { return ::CoTaskMemAlloc(size); }
void* SharedRealloc(void* block, size_t size) { return ::CoTaskMemRealloc(block, size); }
void SharedFree(void* block) { ::CoTaskMemFree(block); }

}  // namespace zym

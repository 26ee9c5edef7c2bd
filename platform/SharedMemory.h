#pragma once
// The allocator that the host and the plug-in share for buffers that change
// hands (a data block of kind 4): the C library's malloc / realloc / free on
// POSIX, CoTaskMemAlloc / CoTaskMemRealloc / CoTaskMemFree on Windows.
#include <cstddef>

namespace zym {

// Size bytes, uninitialised; nullptr when no memory is left.
void* SharedAlloc(size_t size);
// Block grown or shrunk to Size bytes, its contents kept; nullptr (Block
// still valid) when no memory is left. A null Block allocates.
void* SharedRealloc(void* block, size_t size);
void SharedFree(void* block);

}  // namespace zym

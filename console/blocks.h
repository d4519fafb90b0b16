// Heap blocks of the console run: the data vector, the phase-factor table,
// and the working buffers of the transform and the reordering. A block that
// cannot be allocated ends the run with the console's message naming it.
#pragma once

#include <cstddef>
#include <cstdint>

// Replaceable so that allocation failure can be exercised.
extern void* (*block_allocator)(std::size_t bytes);

// `bytes` from block_allocator, or "Error: Unable to allocate memory: " and
// the name on the console and the end of the run with `status`.
void* alloc_block_or_exit(std::size_t bytes, const char* name, int status);

template <class T>
T* alloc_records(uint32_t count, const char* name, int status)
{
    return static_cast<T*>(alloc_block_or_exit(sizeof(T) * (count ? count : 1), name, status));
}

void free_block(void* block);

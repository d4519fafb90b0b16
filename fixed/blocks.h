// Heap blocks of the run: the data vector, the phase-factor table, and the
// working buffers of the driver and the reordering. Allocation failure is an
// ordinary result (null) that each caller reports in its own words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fixed/values.h"

// Replaceable so that allocation failure can be exercised.
extern void* (*block_allocator)(std::size_t bytes);

cmplx* alloc_cmplx_block(uint32_t count);
uint32_t* alloc_index_block(uint32_t count);
void free_block(void* block);

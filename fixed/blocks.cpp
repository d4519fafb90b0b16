/*
 * Allocates through a replaceable pointer but releases with std::free, so a replacement must
 * return memory that std::free accepts, or null.
 */
#include "fixed/blocks.h"

#include <cstdlib>

void* (*block_allocator)(std::size_t bytes) = &std::malloc;

cmplx* alloc_cmplx_block(uint32_t count)
{
    // A zero count still asks for one element, so null means failure.
    return static_cast<cmplx*>(block_allocator(sizeof(cmplx) * (count ? count : 1)));
}

uint32_t* alloc_index_block(uint32_t count)
{
    return static_cast<uint32_t*>(block_allocator(sizeof(uint32_t) * (count ? count : 1)));
}

void free_block(void* block) { std::free(block); }

/*
 * Takes heap blocks through a replaceable pointer but releases them with std::free, so a
 * substitute allocator must return null or memory free accepts.
 */
#include "console/blocks.h"

#include <cstdlib>

#include "formats/streams.h"

void* (*block_allocator)(std::size_t bytes) = &std::malloc;

void* alloc_block_or_exit(std::size_t bytes, const char* name, int status)
{
    void* block = block_allocator(bytes);
    if (!block) {
        console() << "Error: Unable to allocate memory: " << name << endl;
        fatal_exit(status);
    }
    return block;
}

void free_block(void* block) { std::free(block); }

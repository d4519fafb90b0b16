// From base-4 digit-reversed order into natural order, checked position by
// position against a model of the hardware's output address generator.
#pragma once

#include <cstdint>

#include "fixed/values.h"

void bit_reverse(uint32_t* index, uint32_t n);
void digit_swap(uint32_t* index, uint32_t n);
// Bit i of the result is bit selector[i] of counter, for i < count.
int32_t agen_permute(const int32_t* selector, uint32_t counter, int count);
// The generator's next address; advances the 4-bit agen_counter.
int32_t reorder_agen();

// In place, with the two working buffers allocated for the call; an
// allocation failure ends the process with status 1.
void reorder(cmplx* data, uint32_t n);
// The same permutation with caller-owned buffers of n entries each.
void reorder_with(cmplx* data, uint32_t n, uint32_t* index, cmplx* tmp);

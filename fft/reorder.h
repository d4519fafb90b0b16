// From base-4 digit-reversed order into natural order, and the model of the
// hardware's output address generator that is checked against it.
#pragma once

#include <cstdint>

#include "fixed/events.h"
#include "fixed/values.h"

void bit_reverse(uint32_t* index, uint32_t n);
void digit_swap(uint32_t* index, uint32_t n);
// Entry k becomes the position that natural-order output k is taken from:
// the identity, bit-reversed, then with the two bits of every base-4 digit
// exchanged, which is the base-4 digit reversal of k.
void reorder_index(uint32_t* index, uint32_t n);

// Bit i of the result is bit selector[i] of counter, for i < count.
int32_t agen_permute(const int32_t* selector, uint32_t counter, int count);

// The output address generator of an N-point core: a log2 N bit counter whose
// bits are permuted into an address. The selector reverses the counter's
// base-4 digits: (2, 3, 0, 1) at 16 points, (4, 5, 2, 3, 0, 1) at 64.
inline constexpr int max_address_bits = 12;  // 4096 points
struct address_generator {
    int32_t selector[max_address_bits];
    int bits;
    uint32_t counter;  // 0 at the start, advanced by one per address
};
address_generator make_address_generator(uint32_t n);
// The generator's next address; advances its counter modulo 2^bits.
int32_t reorder_agen(address_generator& agen);

// In place through two caller-owned buffers of n entries. Every position is
// checked against the generator, which keeps its counter from one call to the
// next; a disagreement goes to the listener, and the permutation always
// follows the index buffer.
template <class Events>
void reorder_checked(Events& ev, address_generator& agen, cmplx* data, uint32_t n, uint32_t* index, cmplx* tmp)
{
    reorder_index(index, n);
    for (uint32_t k = 0; k < n; ++k) {
        tmp[k] = data[index[k]];
        const int32_t v = reorder_agen(agen);
        if (static_cast<uint32_t>(v) != index[k]) [[unlikely]]
            ev.address_mismatch(index[k], static_cast<uint32_t>(v));
    }
    for (uint32_t k = 0; k < n; ++k)
        data[k] = tmp[k];
}

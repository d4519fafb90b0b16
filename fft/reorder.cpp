#include "fft/reorder.h"

#include <utility>

void bit_reverse(uint32_t* index, uint32_t n)
{
    // Pairwise exchanges over the odd 1-based slots of a 2n-slot list; slot
    // pair (i, i + 1) stands for entry (i - 1) / 2.
    const uint32_t slots = 2 * n;
    uint32_t j = 1;
    for (uint32_t i = 1; i < slots; i += 2) {
        if (j > i)
            std::swap(index[(j - 1) / 2], index[(i - 1) / 2]);
        uint32_t m = slots / 2;
        while (m >= 2 && j > m) {
            j -= m;
            m /= 2;
        }
        j += m;
    }
}

void digit_swap(uint32_t* index, uint32_t n)
{
    // Exchanges the two bits of every base-4 digit: bit reversal becomes
    // base-4 digit reversal. The mask covers 16 bits, 8 digits.
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t v = index[k];
        index[k] = (((v >> 1) & 0x5555u) | ((v & 0x5555u) << 1)) & (n - 1);
    }
}

void reorder_index(uint32_t* index, uint32_t n)
{
    for (uint32_t k = 0; k < n; ++k)
        index[k] = k;
    bit_reverse(index, n);
    digit_swap(index, n);
}

int32_t agen_permute(const int32_t* selector, uint32_t counter, int count)
{
    uint32_t v = 0;
    for (int i = 0; i < count; ++i)
        v |= ((counter >> selector[i]) & 1u) << i;
    return static_cast<int32_t>(v);
}

address_generator make_address_generator(uint32_t n)
{
    address_generator agen{};
    int bits = ilog2(static_cast<int32_t>(n));
    agen.bits = bits < max_address_bits ? bits : max_address_bits;
    // Address digit d (bits 2d, 2d + 1) is counter digit D - 1 - d.
    const int digits = agen.bits / 2;
    for (int i = 0; i < 2 * digits; ++i)
        agen.selector[i] = 2 * (digits - 1 - i / 2) + i % 2;
    return agen;
}

int32_t reorder_agen(address_generator& agen)
{
    const int32_t v = agen_permute(agen.selector, agen.counter, agen.bits);
    agen.counter = (agen.counter + 1) & ((uint32_t{1} << agen.bits) - 1);
    return v;
}

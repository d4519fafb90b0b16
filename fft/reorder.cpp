#include "fft/reorder.h"

#include <utility>

#include "driver/streams.h"
#include "fixed/datapath_state.h"
#include "fixed/blocks.h"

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
    // base-4 digit reversal.
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t v = index[k];
        index[k] = (((v >> 1) & 0x5555u) | ((v & 0x5555u) << 1)) & (n - 1);
    }
}

int32_t agen_permute(const int32_t* selector, uint32_t counter, int count)
{
    uint32_t v = 0;
    for (int i = 0; i < count; ++i)
        v |= ((counter >> selector[i]) & 1u) << i;
    return static_cast<int32_t>(v);
}

namespace {

[[gnu::cold, gnu::noinline]] void report_generator_mismatch(uint32_t actual, int32_t generated)
{
    out_stream& con = *state().console;
    con << "reorder(): fpga address generator failure" << endl;
    con << "actual index = " << hex_mode << actual << '\t';
    con << "fpga address generator value = " << hex_mode << static_cast<uint32_t>(generated) << endl;
    state().pause();
}

}  // namespace

int32_t reorder_agen()
{
    static const int32_t selector[4] = {2, 3, 0, 1};
    uint32_t& counter = state().agen_counter;
    const int32_t v = agen_permute(selector, counter, 4);
    counter = (counter + 1) & 15u;
    return v;
}

// Flattened for batch work: the generator model inlines into the loop.
[[gnu::flatten]] void reorder_with(cmplx* data, uint32_t n, uint32_t* index, cmplx* tmp)
{
    for (uint32_t k = 0; k < n; ++k)
        index[k] = k;
    bit_reverse(index, n);
    digit_swap(index, n);
    for (uint32_t k = 0; k < n; ++k) {
        tmp[k] = data[index[k]];
        const int32_t v = reorder_agen();
        // The permutation follows the index buffer; the generator is only checked.
        if (static_cast<uint32_t>(v) != index[k]) [[unlikely]]
            report_generator_mismatch(index[k], v);
    }
    for (uint32_t k = 0; k < n; ++k)
        data[k] = tmp[k];
}

void reorder(cmplx* data, uint32_t n)
{
    uint32_t* index = alloc_index_block(n);
    if (!index) {
        console() << "Error: Unable to allocate memory: " << "[reorder()] index buffer" << endl;
        fatal_exit(1);
    }
    cmplx* tmp = alloc_cmplx_block(n);
    if (!tmp) {
        console() << "Error: Unable to allocate memory: " << "[reorder()] tmp buffer" << endl;
        fatal_exit(1);
    }
    reorder_with(data, n, index, tmp);
    free_block(tmp);
    free_block(index);
}

/*
 * Chooses the kernel that runs one frame in lanes and lays out the factor tables it reads. Both
 * table builders walk the blocks through each_factor_block, so pre-added record n belongs to the
 * n-th run of four cmplx. run_single_ranks advances its two pointers in that same order, so a
 * change of order must be made there too.
 */
#include "fft/frame_single.h"

#ifdef FFT16_LANES_X86
bool run_single_sse2(const fft_plan&, cmplx*, frame_outcome&, wrap_tally*);
bool run_single_avx2(const fft_plan&, cmplx*, frame_outcome&, wrap_tally*);
constexpr single_frame_runner sse2_single = run_single_sse2, avx2_single = run_single_avx2;
#else
constexpr single_frame_runner sse2_single = nullptr, avx2_single = nullptr;
#endif

single_kernel single_kernel_of(lane_isa isa)
{
    switch (isa) {
    case lane_isa::one:
        break;
    case lane_isa::sse2:
        return {isa, "sse2", 4, sse2_single};
    case lane_isa::avx2:
        return {isa, "avx2", 8, avx2_single};  // four at 16 points
    // Has no runner here, so it shares the null one below and best_single_kernel passes it over.
    case lane_isa::avx512:
        break;
    }
    return {lane_isa::one, "one", 1, nullptr};
}

const single_kernel& best_single_kernel()
{
    // Chosen once; the processor does not change under a running program.
    static const single_kernel best = [] {
        single_kernel k = single_kernel_of(lane_isa::one);
        // lane_isas goes from narrowest to widest, so the last set both built and runnable wins;
        // with none, k keeps its null runner.
        for (lane_isa isa : lane_isas)
            if (single_kernel_of(isa).run != nullptr && lane_isa_runs(isa))
                k = single_kernel_of(isa);
        return k;
    }();
    return best;
}

namespace {

// Calls block(k) for every block of four lanes' factors in the order the
// lanes use them (see single_rank_factors), k[j] being lane j's entry of the
// phase table.
template <class Block>
void each_factor_block(const fft_plan& plan, Block&& block)
{
    uint32_t s = plan.points / 4, step = 1;
    // The last rank is left out because its factors are all W^0. With 64 points, s = 16 and step =
    // 1 give 12 blocks, then s = 4 and step = 4 give 3; the largest index is 3 * 15 * 1 = 45.
    for (uint32_t rank = 0; rank + 1 < plan.ranks; ++rank) {
        for (uint32_t k0 = 0; k0 < s; k0 += 4)
            for (uint32_t q = 1; q <= 3; ++q) {
                uint32_t k[4];
                for (uint32_t j = 0; j < 4; ++j)
                    k[j] = q * (k0 + j) * step;
                block(k);
            }
        s >>= 2;
        step <<= 2;
    }
}

}  // namespace

std::vector<cmplx> single_rank_factors(const fft_plan& plan)
{
    std::vector<cmplx> factors;
    if (!plan.lanes || plan.points < 16)
        return factors;
    each_factor_block(plan, [&](const uint32_t (&k)[4]) {
        float r[4], i[4];
        int32_t rx[4], ix[4];
        for (uint32_t j = 0; j < 4; ++j) {
            const cmplx& w = plan.phase_table[k[j]];
            r[j] = w.r;
            i[j] = w.i;
            rx[j] = w.rx;
            ix[j] = w.ix;
        }
        cmplx block[4];
        // Each array of four fills exactly one cmplx, which lane_factors loads back as one vector.
        std::memcpy(&block[0], r, sizeof r);
        std::memcpy(&block[1], i, sizeof i);
        std::memcpy(&block[2], rx, sizeof rx);
        std::memcpy(&block[3], ix, sizeof ix);
        factors.insert(factors.end(), block, block + 4);
    });
    return factors;
}

std::vector<four_pre_added> single_rank_pre_added(const fft_plan& plan)
{
    std::vector<four_pre_added> records;
    if (!plan.lanes || plan.points < 16)
        return records;
    each_factor_block(plan, [&](const uint32_t (&k)[4]) {
        four_pre_added block;
        for (uint32_t j = 0; j < 4; ++j) {
            const phase_operand& w = plan.phase_operands[k[j]];
            block.d2[j] = w.d2.r;
            block.d3[j] = w.d3.r;
            block.d2x[j] = w.d2.rx;
            block.d3x[j] = w.d3.rx;
            // Signed because lane_operands loads the four counts as a vector of signed words.
            block.wraps[j] = static_cast<int32_t>(w.pre_adder_wraps);
        }
        records.push_back(block);
    });
    return records;
}

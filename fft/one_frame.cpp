/*
 * Picks the kernel that transforms one frame with its butterflies in lanes, and lays out the phase
 * factors such a kernel loads. The kernel choice is a table from instruction set to runner,
 * searched once for the running processor. The preparation walks the ranks of a plan, gathers the
 * factors of four neighbouring butterflies at a time and stores them field by field. The kernels
 * read the result strictly in sequence, so the order of the walk is part of the format.
 */
#include "fft/one_frame.h"

#include <array>

#ifdef FFT16_LANES_X86
bool run_one_frame_sse2(const fft_plan&, const one_frame_data&, cmplx*, frame_outcome&, wrap_tally*);
bool run_one_frame_avx2(const fft_plan&, const one_frame_data&, cmplx*, frame_outcome&, wrap_tally*);
constexpr one_frame_kernel_runner sse2_single = run_one_frame_sse2, avx2_single = run_one_frame_avx2;
#else
constexpr one_frame_kernel_runner sse2_single = nullptr, avx2_single = nullptr;
#endif

one_frame_kernel one_frame_kernel_of(lane_isa isa)
{
    switch (isa) {
    case lane_isa::one:
        break;
    case lane_isa::sse2:
        return {isa, "sse2", 4, sse2_single};
    case lane_isa::avx2:
        return {isa, "avx2", 8, avx2_single};  // four at 16 points
    case lane_isa::avx512:
        break;
    }
    // Sets without a unit of their own land here too, so the isa returned can differ from the one
    // asked for; the null run marks it.
    return {lane_isa::one, "one", 1, nullptr};
}

const one_frame_kernel& best_one_frame_kernel()
{
    // Chosen once; the processor does not change under a running program.
    static const one_frame_kernel best = [] {
        one_frame_kernel k = one_frame_kernel_of(lane_isa::one);
        // A later match replaces an earlier one, so the order of lane_isas decides which runnable
        // kernel wins.
        for (lane_isa isa : lane_isas)
            if (one_frame_kernel_of(isa).run != nullptr && lane_isa_runs(isa))
                k = one_frame_kernel_of(isa);
        return k;
    }();
    return best;
}

namespace {

// Calls block(k) for every block of four lanes' factors in the order the
// lanes use them (see one_frame_data), k[j] being lane j's entry of the
// phase table.
template <class Block>
void each_factor_block(const fft_plan& plan, Block&& block)
{
    // At 64 points, s = 16 gives 4 blocks of 3 legs, then s = 4 gives 3 more: 15 calls. The last
    // rank is left out, its factors all being W^0.
    uint32_t s = plan.points / 4, step = 1;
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

// The result is four vectors in cmplx storage, not four complex numbers: block[2] and block[3]
// carry integer bits in their float fields, so they are to be read by memcpy only.
std::array<cmplx, 4> factor_block(const std::array<cmplx, 4>& w)
{
    float r[4], i[4];
    int32_t rx[4], ix[4];
    for (std::size_t j = 0; j < 4; ++j) {
        r[j] = w[j].r;
        i[j] = w[j].i;
        rx[j] = w[j].rx;
        ix[j] = w[j].ix;
    }
    std::array<cmplx, 4> block;
    std::memcpy(&block[0], r, sizeof r);
    std::memcpy(&block[1], i, sizeof i);
    std::memcpy(&block[2], rx, sizeof rx);
    std::memcpy(&block[3], ix, sizeof ix);
    return block;
}

four_pre_added pre_added_block(const std::array<phase_operand, 4>& w)
{
    four_pre_added block;
    for (std::size_t j = 0; j < 4; ++j) {
        block.d2[j] = w[j].d2.r;
        block.d3[j] = w[j].d3.r;
        block.d2x[j] = w[j].d2.rx;
        block.d3x[j] = w[j].d3.rx;
        block.wraps[j] = static_cast<int32_t>(w[j].pre_adder_wraps);
    }
    return block;
}

one_frame_data prepare_one_frame(const fft_plan& plan)
{
    one_frame_data prepared;
    if (!plan.lanes || plan.points < 16)
        return prepared;
    const std::vector<cmplx>& t = plan.phase_table;
    const std::vector<phase_operand> ops = phase_operands_of(plan);
    // Both arrays grow in the same call, keeping one pre-added record to each four cmplx;
    // one_frame::each_block advances its two pointers in that ratio.
    each_factor_block(plan, [&](const uint32_t (&k)[4]) {
        const std::array<cmplx, 4> block = factor_block({t[k[0]], t[k[1]], t[k[2]], t[k[3]]});
        prepared.factors.insert(prepared.factors.end(), block.begin(), block.end());
        prepared.pre_added.push_back(pre_added_block({ops[k[0]], ops[k[1]], ops[k[2]], ops[k[3]]}));
    });
    prepared.unit = ops[0];
    return prepared;
}

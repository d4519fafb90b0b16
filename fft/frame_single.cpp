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
        return {isa, "avx2", 4, avx2_single};
    case lane_isa::avx512:
        break;
    }
    return {lane_isa::one, "one", 1, nullptr};
}

const single_kernel& best_single_kernel(uint32_t)
{
    // Chosen once; the processor does not change under a running program.
    static const single_kernel best = [] {
        single_kernel k = single_kernel_of(lane_isa::one);
        for (lane_isa isa : lane_isas)
            if (single_kernel_of(isa).run != nullptr && lane_isa_runs(isa))
                k = single_kernel_of(isa);
        return k;
    }();
    return best;
}

// One frame, the butterflies of a rank in lanes of eight (four at 16 points,
// which have four butterflies a rank), built with the flags of AVX2: the
// three-operand forms, blends for the selects and the 32-bit lane product in
// one instruction.
#include "fft/one_frame.h"

bool run_one_frame_avx2(const fft_plan& plan, const one_frame_data& prepared, cmplx* data, frame_outcome& out,
                     wrap_tally* per_butterfly)
{
    if (plan.points == 16)
        return run_one_frame<frame_lanes<4, 2>, 16>(plan, prepared, data, out, per_butterfly);
    if (plan.points >= 64)
        return run_one_frame<frame_lanes<8, 2>>(plan, prepared, data, out, per_butterfly);
    return false;
}

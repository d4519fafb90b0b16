// One frame, the butterflies of a rank in lanes of four, built with the
// baseline instruction set; 16 points with every step known at compile time.
#include "fft/one_frame.h"

bool run_one_frame_sse2(const fft_plan& plan, const one_frame_data& prepared, cmplx* data, frame_outcome& out,
                     wrap_tally* per_butterfly)
{
    if (plan.points == 16)
        return run_one_frame<frame_lanes<4, 1>, 16>(plan, prepared, data, out, per_butterfly);
    return run_one_frame<frame_lanes<4, 1>>(plan, prepared, data, out, per_butterfly);
}

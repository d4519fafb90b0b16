#include "batch/frame.h"

void init_batch_datapath(batch_datapath& dp)
{
    // The default description always builds.
    build_plan(datapath_config{}, dp.plan);
    dp.butterfly_wraps.assign(dp.plan.butterflies, wrap_tally{});
}

void run_frame(batch_datapath& dp, batch_frame& f)
{
    for (int n = 0; n < frame_points; ++n) {
        // Built whole, then stored: a record read back right after a part of
        // it was written stalls the store buffer.
        const cmplx e{f.input[n].r, f.input[n].i, to_fixed_input(f.input[n].r, input_fbits),
                      to_fixed_input(f.input[n].i, input_fbits)};
        f.input[n] = e;
        f.spectrum[n] = e;
    }
    wrap_tally wraps;
    transform_frame(dp.plan, f.spectrum, wraps, dp.butterfly_wraps.data());
    f.adder_wraps = wraps.adder;
    f.multiplier_wraps = wraps.multiplier;
    // The masks of the frame record: the 8 butterflies of 16 points.
    f.adder_wrap_butterflies = f.multiplier_wrap_butterflies = 0;
    for (std::size_t b = 0; b < dp.butterfly_wraps.size() && b < 64; ++b) {
        f.adder_wrap_butterflies |= uint64_t{dp.butterfly_wraps[b].adder != 0} << b;
        f.multiplier_wrap_butterflies |= uint64_t{dp.butterfly_wraps[b].multiplier != 0} << b;
    }
}

#include "batch/frame.h"

#include "fft/transform.h"
#include "phase/phase_table.h"

void init_batch_datapath(batch_datapath& dp)
{
    dp.state = silent_datapath_state();
    datapath_scope scope(dp.state);
    fill_phase_table(frame_points, dp.phase_table, 1, 15);
    apply_unity_correction(dp.phase_table);
}

void run_frame(batch_datapath& dp, batch_frame& f)
{
    datapath_scope scope(dp.state);
    clear_wraps(dp.state);
    for (int n = 0; n < frame_points; ++n) {
        // Built whole, then stored: a record read back right after a part of
        // it was written stalls the store buffer.
        const cmplx e{f.input[n].r, f.input[n].i, to_fixed_input(f.input[n].r, input_fbits),
                      to_fixed_input(f.input[n].i, input_fbits)};
        f.input[n] = e;
        f.spectrum[n] = e;
    }
    transform_frame(dp.phase_table, f.spectrum, 0);
    f.adder_wraps = dp.state.adder_wraps;
    f.multiplier_wraps = dp.state.multiplier_wraps;
    f.adder_wrap_butterflies = dp.state.adder_wrap_butterflies;
    f.multiplier_wrap_butterflies = dp.state.multiplier_wrap_butterflies;
}

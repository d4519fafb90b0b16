#include "fft/frame.h"

// Flattened: the adders, halvings and products inline into one body, which
// makes a batch of frames about a third faster; the arithmetic is unchanged.
[[gnu::flatten]] datapath_status transform_frame(const fft_plan& plan, cmplx* data, int mult_alg,
                                                 wrap_tally& wraps, wrap_tally* per_butterfly)
{
    silent_events silent;
    return transform_frame_with(silent, plan, data, mult_alg, wraps, per_butterfly);
}

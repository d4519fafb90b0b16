#include "fft/frame.h"

// Flattened: the adders, halvings and products inline into one body, which
// makes a batch of frames about a third faster; the arithmetic is unchanged.
[[gnu::flatten]] datapath_status transform_frame(const fft_plan& plan, cmplx* data, int mult_alg,
                                                 wrap_tally& wraps, wrap_tally* per_butterfly)
{
    silent_events silent;
    return transform_frame_with(silent, plan, data, mult_alg, wraps, per_butterfly);
}

[[gnu::flatten]] datapath_status transform_frames(const fft_plan& plan, std::size_t count, cmplx* data, int mult_alg,
                                                  wrap_tally* wraps, wrap_tally* per_butterfly)
{
    silent_events silent;
    for (std::size_t f = 0; f < count; ++f) {
        wrap_tally w;
        const datapath_status st =
            transform_frame_with(silent, plan, data + f * plan.points, mult_alg, w,
                                 per_butterfly ? per_butterfly + f * plan.butterflies : nullptr);
        if (wraps)
            wraps[f] = w;
        if (st != datapath_status::ok) [[unlikely]]
            return st;
    }
    return datapath_status::ok;
}

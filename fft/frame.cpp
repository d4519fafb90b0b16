#include "fft/frame.h"

namespace {

// Flattened: the adders, shifts and products inline into one body, which
// makes a batch of frames about a third faster; the arithmetic is unchanged.
template <class Word>
[[gnu::flatten]] datapath_status silent_frames(const fft_plan& plan, std::size_t count, basic_cmplx<Word>* data,
                                               frame_outcome* outcomes, wrap_tally* per_butterfly)
{
    silent_events silent;
    for (std::size_t f = 0; f < count; ++f) {
        frame_outcome out;
        const datapath_status st = transform_frame_with(silent, plan, data + f * plan.points, out,
                                                        per_butterfly ? per_butterfly + f * plan.butterflies : nullptr);
        if (outcomes)
            outcomes[f] = out;
        if (st != datapath_status::ok) [[unlikely]]
            return st;
    }
    return datapath_status::ok;
}

}  // namespace

datapath_status transform_frame(const fft_plan& plan, cmplx* data, frame_outcome& out, wrap_tally* per_butterfly)
{
    return silent_frames(plan, 1, data, &out, per_butterfly);
}

datapath_status transform_frame(const fft_plan& plan, cmplx64* data, frame_outcome& out, wrap_tally* per_butterfly)
{
    return silent_frames(plan, 1, data, &out, per_butterfly);
}

datapath_status transform_frames(const fft_plan& plan, std::size_t count, cmplx* data, frame_outcome* outcomes,
                                 wrap_tally* per_butterfly)
{
    return silent_frames(plan, count, data, outcomes, per_butterfly);
}

datapath_status transform_frames(const fft_plan& plan, std::size_t count, cmplx64* data, frame_outcome* outcomes,
                                 wrap_tally* per_butterfly)
{
    return silent_frames(plan, count, data, outcomes, per_butterfly);
}

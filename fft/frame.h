// The entry points: frames through every rank of a plan and into the order
// and direction its description asks for. Batch work, the analysis and the C
// interface run them silently, one frame or many frames at once, in lanes
// where the plan allows; a listener of another kind (a benchmark's) gets the
// traced frame with its own events (transform_frame_with, fft/traced.h).
#pragma once

#include <cstddef>

#include "fft/plan.h"
#include "fft/traced.h"
#include "fixed/events.h"
#include "fixed/values.h"

// The silent frame, in 32-bit or 64-bit words (as the plan's wide_words says).
datapath_status transform_frame(const fft_plan& plan, cmplx* data, frame_outcome& out,
                                wrap_tally* per_butterfly = nullptr);
datapath_status transform_frame(const fft_plan& plan, cmplx64* data, frame_outcome& out,
                                wrap_tally* per_butterfly = nullptr);

// The same without the exponent (fixed by the plan unless it is block
// floating point).
inline datapath_status transform_frame(const fft_plan& plan, cmplx* data, wrap_tally& wraps,
                                       wrap_tally* per_butterfly = nullptr)
{
    frame_outcome out;
    const datapath_status st = transform_frame(plan, data, out, per_butterfly);
    wraps = out.wraps;
    return st;
}

// `count` frames of plan.points samples, frame f at data + f N, each
// transformed in place; outcomes: null or `count` records; per_butterfly:
// null or plan.butterflies tallies a frame, frame f's at f B. The entry point
// for many frames at once (the batch tool, the C interface, the analysis, the
// Python module), silent: several frames at once in the lanes of the widest
// instruction set the processor runs (fft/many_frames.h), the same words,
// images and wraps as one frame at a time.
datapath_status transform_frames(const fft_plan& plan, std::size_t count, cmplx* data, frame_outcome* outcomes,
                                 wrap_tally* per_butterfly = nullptr);
datapath_status transform_frames(const fft_plan& plan, std::size_t count, cmplx64* data, frame_outcome* outcomes,
                                 wrap_tally* per_butterfly = nullptr);
// The same for frames of samples whose words are still to be made: every
// word is first the input quantiser's of its float part at the plan's
// fraction (to_fixed_input), made in the lanes as the frames enter them.
// The same results as quantising, then transform_frames.
datapath_status transform_frames_quantised(const fft_plan& plan, std::size_t count, cmplx* data,
                                           frame_outcome* outcomes, wrap_tally* per_butterfly = nullptr);

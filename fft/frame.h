// The one frame runner: a frame through every rank of a plan and into natural
// order. Batch work, the analysis and the C interface run it silently; a
// listener of another kind (a benchmark's, a vector instantiation's) gets the
// same code with its own events.
#pragma once

#include <cstddef>
#include <utility>

#include "fft/plan.h"
#include "fft/ranks.h"
#include "fixed/events.h"
#include "fixed/values.h"

// data: N samples in natural order, transformed in place into the spectrum
// (the DFT divided by N) in natural order. mult_alg as in cmplx_mul.
// wraps: the frame's register wraps. per_butterfly: null, or plan.butterflies
// tallies, one per butterfly in schedule order (butterfly b is in rank
// b / (N / 4)). A bad selector stops the frame part-way, wraps zero.
template <class Events>
datapath_status transform_frame_with(Events& ev, const fft_plan& plan, cmplx* data, int mult_alg,
                                     wrap_tally& wraps, wrap_tally* per_butterfly)
{
    rank_records records;
    records.butterfly_wraps = per_butterfly;
    const datapath_status st =
        run_ranks(ev, plan.schedule, plan.phase_table.data(), data, mult_alg, trace_window{}, records);
    if (st != datapath_status::ok) [[unlikely]] {
        wraps = wrap_tally{};
        return st;
    }
    wraps = records.wraps;
    // The permutation is its own inverse (the plan checked it): exchanging
    // each pair once reorders in place, with no second buffer and no
    // generator model per frame.
    const uint32_t* from = plan.permutation.data();
    for (uint32_t k = 0; k < plan.points; ++k)
        if (from[k] > k)
            std::swap(data[k], data[from[k]]);
    return datapath_status::ok;
}

// The silent frame.
datapath_status transform_frame(const fft_plan& plan, cmplx* data, int mult_alg, wrap_tally& wraps,
                                wrap_tally* per_butterfly = nullptr);

// `count` frames of plan.points samples, frame f at data + f N, each
// transformed in place: the entry point for many frames at once (the Python
// module), silent. wraps: null or `count` tallies; per_butterfly: null or
// count * plan.butterflies tallies, frame f's at per_butterfly + f
// plan.butterflies. A bad selector stops at the first frame.
datapath_status transform_frames(const fft_plan& plan, std::size_t count, cmplx* data, int mult_alg,
                                 wrap_tally* wraps, wrap_tally* per_butterfly = nullptr);

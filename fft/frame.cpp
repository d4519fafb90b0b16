#include "fft/frame.h"

#include <utility>

// Flattened: the adders, halvings and products inline into one body, which
// makes a batch of frames about a third faster; the arithmetic is unchanged.
[[gnu::flatten]] datapath_status transform_frame(const fft_plan& plan, cmplx* data, int mult_alg,
                                                 wrap_tally& wraps, wrap_tally* per_butterfly)
{
    silent_events silent;
    rank_records records;
    records.butterfly_wraps = per_butterfly;
    const datapath_status st =
        run_ranks(silent, plan.schedule, plan.phase_table.data(), data, mult_alg, trace_window{}, records);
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

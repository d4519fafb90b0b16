#include "batch/frame.h"

#include <algorithm>
#include <cstring>

#include "fixed/lanes.h"

namespace {

// Listens to the ranks of one frame: when rank r begins, the data vector
// holds what rank r - 1 left, which is copied out.
struct rank_capture : silent_events {
    const cmplx* data = nullptr;
    cmplx* ranks = nullptr;
    uint32_t points = 0;

    void rank_started(uint32_t r)
    {
        if (r > 0)
            std::memcpy(ranks + std::size_t{r - 1} * points, data, sizeof(cmplx) * points);
    }
};

}  // namespace

datapath_error init_batch_datapath(batch_datapath& dp, const datapath_config& config, bool keep_ranks)
{
    if (datapath_error e = build_plan(config, dp.plan))
        return e;
    dp.butterfly_wraps.assign(dp.plan.butterflies, wrap_tally{});
    dp.keep_ranks = keep_ranks;
    return {};
}

batch_frame make_batch_frame(const batch_datapath& dp)
{
    batch_frame f;
    f.input.resize(dp.plan.points);
    f.spectrum.resize(dp.plan.points);
    if (dp.keep_ranks)
        f.ranks.resize(std::size_t{dp.plan.ranks} * dp.plan.points);
    return f;
}

// Four parts at a time through the quantiser's lane form (the same words as
// to_fixed_input, fixed/lanes.h), N >= 16 a multiple of four.
void quantise_input(batch_frame& f)
{
    using four = frame_lanes<4, 1>;
    cmplx* x = f.input.data();
    for (std::size_t k = 0; k < f.input.size(); k += 2) {
        const four::real v{x[k].r, x[k].i, x[k + 1].r, x[k + 1].i};
        const four::word q = quantise_input_lanes<four::word>(v, input_fbits);
        x[k].rx = q[0];
        x[k].ix = q[1];
        x[k + 1].rx = q[2];
        x[k + 1].ix = q[3];
    }
}

void run_frame(batch_datapath& dp, batch_frame& f)
{
    const uint32_t n = dp.plan.points;
    quantise_input(f);
    std::copy(f.input.begin(), f.input.end(), f.spectrum.begin());
    wrap_tally wraps;
    if (dp.keep_ranks) {
        rank_capture capture;
        capture.data = f.spectrum.data();
        capture.ranks = f.ranks.data();
        capture.points = n;
        frame_outcome out;
        transform_frame_with(capture, dp.plan, f.spectrum.data(), out, dp.butterfly_wraps.data());
        wraps = out.wraps;
        // The last rank is not followed by another: its words are the
        // natural-order spectrum put back where the butterflies stored them
        // (bin k was taken from address permutation[k]).
        cmplx* last = f.ranks.data() + std::size_t{dp.plan.ranks - 1} * n;
        for (uint32_t k = 0; k < n; ++k)
            last[dp.plan.permutation[k]] = f.spectrum[k];
    } else {
        transform_frame(dp.plan, f.spectrum.data(), wraps, dp.butterfly_wraps.data());
    }
    f.adder_wraps = wraps.adder;
    f.multiplier_wraps = wraps.multiplier;
    f.adder_wrap_butterflies.clear();
    f.multiplier_wrap_butterflies.clear();
    if (!has_wraps(wraps))
        return;
    for (uint32_t b = 0; b < dp.butterfly_wraps.size(); ++b) {
        if (dp.butterfly_wraps[b].adder != 0)
            f.adder_wrap_butterflies.push_back(b);
        if (dp.butterfly_wraps[b].multiplier != 0)
            f.multiplier_wrap_butterflies.push_back(b);
    }
}

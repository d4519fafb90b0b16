// Several frames at once, one frame a lane: the frame runner (fft/frame.h)
// instantiated over lanes of 32-bit words (fixed/lanes.h), silently. Each
// instruction set has its own translation unit (frame_lanes_*.cpp), built
// with that set's flags; transform_frames picks the widest the processor
// runs, once.
#pragma once

#include <cstddef>
#include <vector>

#include "fft/frame.h"
#include "fft/plan.h"
#include "fixed/events.h"
#include "fixed/lanes.h"
#include "fixed/values.h"

enum class lane_isa : int {
    one,     // one frame a call: the one-frame silent path in float images
    sse2,    // 4 frames
    avx2,    // 8 frames
    avx512,  // 16 frames
};
inline constexpr lane_isa lane_isas[] = {lane_isa::one, lane_isa::sse2, lane_isa::avx2, lane_isa::avx512};

// Up to `lanes` frames of a plan whose `lanes` is true, frame f at data + f N;
// outcomes and per_butterfly (B tallies a frame, frame f at f B) may be null.
// False, with nothing changed, when an input word of a frame is beyond 31
// bits: such frames go the one-frame way, which computes them exactly.
using lane_group_runner = bool (*)(const fft_plan& plan, std::size_t count, cmplx* data, frame_outcome* outcomes,
                                   wrap_tally* per_butterfly);
struct lane_kernel {
    lane_isa isa;
    const char* name;  // "avx2"
    int lanes;
    lane_group_runner run;  // null when the build has no such unit
};
lane_kernel kernel_of(lane_isa isa);
// Whether this processor runs the instruction set (and the build has it).
bool lane_isa_runs(lane_isa isa);
// The widest kernel this processor runs, chosen once.
const lane_kernel& best_lane_kernel();

// Frames through one kernel: groups of its lanes; a group the kernel refuses
// and every frame of a plan without lanes take the one-frame traced code,
// silently. The same results as transform_frames, which calls it with the
// best kernel.
datapath_status transform_frames_on(const lane_kernel& kernel, const fft_plan& plan, std::size_t count, cmplx* data,
                                    frame_outcome* outcomes, wrap_tally* per_butterfly);

// Whether every input word of a frame fits 31 bits.
inline bool words_fit_lanes(const cmplx* frame, uint32_t n)
{
    bool fit = true;
    for (uint32_t k = 0; k < n; ++k)
        fit &= (wrap_to(frame[k].rx, 31) == frame[k].rx) & (wrap_to(frame[k].ix, 31) == frame[k].ix);
    return fit;
}

// The group runner of one lane type, instantiated by the unit of its
// instruction set. Frames are transposed into lanes (point k of frame j is
// lane j of point k), run, and transposed back; lanes beyond `count` run
// zeros and are dropped.
template <class Lanes>
[[gnu::flatten]] bool run_lane_group(const fft_plan& plan, std::size_t count, cmplx* data, frame_outcome* outcomes,
                                     wrap_tally* per_butterfly)
{
    using W = typename Lanes::word;
    constexpr int L = Lanes::count;
    const uint32_t n = plan.points;
    const std::size_t frames = count < L ? count : L;
    for (std::size_t j = 0; j < frames; ++j)
        if (!words_fit_lanes(data + j * n, n))
            return false;
    std::vector<basic_cmplx<W>> lanes(n, basic_cmplx<W>{});
    for (uint32_t k = 0; k < n; ++k)
        for (std::size_t j = 0; j < frames; ++j) {
            const cmplx& v = data[j * n + k];
            lanes[k].r[j] = v.r;
            lanes[k].i[j] = v.i;
            lanes[k].rx[j] = v.rx;
            lanes[k].ix[j] = v.ix;
        }
    std::vector<tally_t<W>> butterflies(per_butterfly ? plan.butterflies : 0);
    silent_events silent;
    tally_t<W> wraps;
    frame_outcome out;
    run_plan(silent, plan, lanes.data(), wraps, per_butterfly ? butterflies.data() : nullptr, out.exponent,
             out.shifts);
    for (std::size_t j = 0; j < frames; ++j) {
        for (uint32_t k = 0; k < n; ++k)
            data[j * n + k] = cmplx{lanes[k].r[j], lanes[k].i[j], lanes[k].rx[j], lanes[k].ix[j]};
        if (outcomes) {
            out.wraps = {static_cast<uint32_t>(wraps.adder[j]), static_cast<uint32_t>(wraps.multiplier[j])};
            outcomes[j] = out;
        }
        if (per_butterfly)
            for (uint32_t b = 0; b < plan.butterflies; ++b)
                per_butterfly[j * plan.butterflies + b] = {static_cast<uint32_t>(butterflies[b].adder[j]),
                                                           static_cast<uint32_t>(butterflies[b].multiplier[j])};
    }
    return true;
}

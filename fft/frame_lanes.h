// Several frames at once, one frame a lane: the frame runner (fft/frame.h)
// instantiated over lanes of 32-bit words (fixed/lanes.h), silently. Each
// instruction set has its own translation unit (frame_lanes_*.cpp), built
// with that set's flags; transform_frames picks the widest the processor
// runs, once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "fft/frame.h"
#include "fft/plan.h"
#include "fixed/events.h"
#include "fixed/lanes.h"
#include "fixed/values.h"

enum class lane_isa : int {
    one,     // one frame a lane: the float images' form at one lane (tested; one frame
             // runs faster through the one-frame code, which transform_frame uses)
    sse2,    // 4 frames
    avx2,    // 8 frames
    avx512,  // 16 frames
};
inline constexpr lane_isa lane_isas[] = {lane_isa::one, lane_isa::sse2, lane_isa::avx2, lane_isa::avx512};

// One frame through the one-frame code, for the frames lanes cannot take.
using one_frame_runner = void (*)(const fft_plan& plan, cmplx* data, frame_outcome* outcome,
                                  wrap_tally* per_butterfly);
// `count` frames of a plan whose `lanes` is true, frame f at data + f N;
// outcomes and per_butterfly (B tallies a frame, frame f's at f B) may be
// null. A group of frames with an input word beyond 31 bits goes to `one`,
// which computes it exactly.
using lane_group_runner = void (*)(const fft_plan& plan, std::size_t count, cmplx* data, frame_outcome* outcomes,
                                   wrap_tally* per_butterfly, one_frame_runner one);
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
    for (uint32_t k = 0; k < n; ++k) {
        fit &= wrap_to(frame[k].rx, 31) == frame[k].rx;
        fit &= wrap_to(frame[k].ix, 31) == frame[k].ix;
    }
    return fit;
}

// Point k of L frames (frame j's at p + j stride) into the lanes of one
// value, four frames at a time: each cmplx is read as four words and a 4x4
// transposition gives four lanes of r, i, rx and ix at once.
typedef int32_t four_words __attribute__((vector_size(16)));

template <class C>
inline void lanes_from_frames(C& v, const cmplx* p, std::size_t stride, std::size_t frames)
{
    for (std::size_t j = 0; j < frames; j += 4) {
        four_words q[4] = {};
        for (std::size_t m = 0; m < 4 && j + m < frames; ++m)
            std::memcpy(&q[m], p + (j + m) * stride, 16);
        const four_words lo01 = __builtin_shufflevector(q[0], q[1], 0, 4, 1, 5);
        const four_words hi01 = __builtin_shufflevector(q[0], q[1], 2, 6, 3, 7);
        const four_words lo23 = __builtin_shufflevector(q[2], q[3], 0, 4, 1, 5);
        const four_words hi23 = __builtin_shufflevector(q[2], q[3], 2, 6, 3, 7);
        const four_words r = __builtin_shufflevector(lo01, lo23, 0, 1, 4, 5);
        const four_words i = __builtin_shufflevector(lo01, lo23, 2, 3, 6, 7);
        const four_words rx = __builtin_shufflevector(hi01, hi23, 0, 1, 4, 5);
        const four_words ix = __builtin_shufflevector(hi01, hi23, 2, 3, 6, 7);
        std::memcpy(reinterpret_cast<char*>(&v.r) + 4 * j, &r, 16);
        std::memcpy(reinterpret_cast<char*>(&v.i) + 4 * j, &i, 16);
        std::memcpy(reinterpret_cast<char*>(&v.rx) + 4 * j, &rx, 16);
        std::memcpy(reinterpret_cast<char*>(&v.ix) + 4 * j, &ix, 16);
    }
}

template <class C>
inline void frames_from_lanes(const C& v, cmplx* p, std::size_t stride, std::size_t frames)
{
    for (std::size_t j = 0; j < frames; j += 4) {
        four_words r, i, rx, ix;
        std::memcpy(&r, reinterpret_cast<const char*>(&v.r) + 4 * j, 16);
        std::memcpy(&i, reinterpret_cast<const char*>(&v.i) + 4 * j, 16);
        std::memcpy(&rx, reinterpret_cast<const char*>(&v.rx) + 4 * j, 16);
        std::memcpy(&ix, reinterpret_cast<const char*>(&v.ix) + 4 * j, 16);
        const four_words ri01 = __builtin_shufflevector(r, i, 0, 4, 1, 5);
        const four_words ri23 = __builtin_shufflevector(r, i, 2, 6, 3, 7);
        const four_words xx01 = __builtin_shufflevector(rx, ix, 0, 4, 1, 5);
        const four_words xx23 = __builtin_shufflevector(rx, ix, 2, 6, 3, 7);
        four_words q[4];
        q[0] = __builtin_shufflevector(ri01, xx01, 0, 1, 4, 5);
        q[1] = __builtin_shufflevector(ri01, xx01, 2, 3, 6, 7);
        q[2] = __builtin_shufflevector(ri23, xx23, 0, 1, 4, 5);
        q[3] = __builtin_shufflevector(ri23, xx23, 2, 3, 6, 7);
        for (std::size_t m = 0; m < 4 && j + m < frames; ++m)
            std::memcpy(p + (j + m) * stride, &q[m], 16);
    }
}

// The runner of one lane type, instantiated by the unit of its instruction
// set. Frames are transposed into lanes (point k of frame j is lane j of
// point k), run, and transposed back; lanes beyond the last frame run zeros
// and are dropped. One lane has the layout of a cmplx and is copied whole.
template <class Lanes>
[[gnu::flatten]] void run_lane_groups(const fft_plan& plan, std::size_t count, cmplx* data, frame_outcome* outcomes,
                                      wrap_tally* per_butterfly, one_frame_runner one)
{
    using W = typename Lanes::word;
    using C = basic_cmplx<W>;
    constexpr std::size_t L = Lanes::count;
    const uint32_t n = plan.points, nb = plan.butterflies;
    // A frame of up to 256 points in one lane lives on the stack.
    constexpr std::size_t small = L == 1 ? 256 : 0;
    C on_stack[small > 0 ? small : 1];
    std::vector<C> on_heap(n > small ? n : 0);
    C* lanes = n > small ? on_heap.data() : on_stack;
    std::vector<tally_t<W>> butterflies(per_butterfly ? nb : 0);
    silent_events silent;
    for (std::size_t f0 = 0; f0 < count; f0 += L) {
        const std::size_t frames = count - f0 < L ? count - f0 : L;
        cmplx* d = data + f0 * n;
        if constexpr (L == 1) {
            static_assert(sizeof(C) == sizeof(cmplx));
            std::memcpy(static_cast<void*>(lanes), d, sizeof(cmplx) * n);
        } else {
            if (frames < L)
                std::fill(lanes, lanes + n, C{});
            for (uint32_t k = 0; k < n; ++k)
                lanes_from_frames(lanes[k], d + k, n, frames);
        }
        // Every input word within 31 bits: |v| < 2^30, or v ^ (v >> 31) < 2^30.
        W all{};
        for (uint32_t k = 0; k < n; ++k)
            all |= (lanes[k].rx ^ (lanes[k].rx >> 31)) | (lanes[k].ix ^ (lanes[k].ix >> 31));
        bool fit = true;
        for (std::size_t j = 0; j < L; ++j)
            fit &= all[j] < (1 << 30);
        if (!fit) {
            for (std::size_t j = 0; j < frames; ++j)
                one(plan, d + j * n, outcomes ? outcomes + f0 + j : nullptr,
                    per_butterfly ? per_butterfly + (f0 + j) * nb : nullptr);
            continue;
        }
        tally_t<W> wraps;
        frame_outcome out;
        run_plan(silent, plan, lanes, wraps, per_butterfly ? butterflies.data() : nullptr, out.exponent, out.shifts);
        if constexpr (L == 1)
            std::memcpy(static_cast<void*>(d), lanes, sizeof(cmplx) * n);
        if constexpr (L > 1)
            for (uint32_t k = 0; k < n; ++k)
                frames_from_lanes(lanes[k], d + k, n, frames);
        for (std::size_t j = 0; j < frames; ++j) {
            if (outcomes) {
                out.wraps = {static_cast<uint32_t>(wraps.adder[j]), static_cast<uint32_t>(wraps.multiplier[j])};
                outcomes[f0 + j] = out;
            }
            if (per_butterfly)
                for (uint32_t b = 0; b < nb; ++b)
                    per_butterfly[(f0 + j) * nb + b] = {static_cast<uint32_t>(butterflies[b].adder[j]),
                                                        static_cast<uint32_t>(butterflies[b].multiplier[j])};
        }
    }
}

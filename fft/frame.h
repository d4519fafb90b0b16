// The one frame runner: a frame through every rank of a plan and into the
// order and direction its description asks for. Batch work, the analysis and
// the C interface run it silently; a listener of another kind (a
// benchmark's, a vector instantiation's) gets the same code with its own
// events.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "fft/plan.h"
#include "fft/ranks.h"
#include "fixed/events.h"
#include "fixed/formats.h"
#include "fixed/registers.h"
#include "fixed/values.h"

// What a frame leaves besides its data.
struct frame_outcome {
    wrap_tally wraps;      // register results its width changed (wrapped or saturated)
    int32_t exponent = 0;  // the frame's total shift: output * 2^exponent is the DFT (in input units)
    std::array<int8_t, max_ranks> shifts{};  // the shift of each rank, rank 0 first
};

// The inverse transform runs the forward datapath on the frame with its real
// and imaginary parts exchanged, and exchanges them back at the output:
// swap(DFT(swap(x))) = sum_k x_k W^(-nk), through the same phase-factor ROM.
template <class Word>
inline void exchange_parts(basic_cmplx<Word>* data, uint32_t n)
{
    for (uint32_t k = 0; k < n; ++k)
        data[k] = basic_cmplx<Word>{data[k].i, data[k].r, data[k].ix, data[k].rx};
}

template <class Word>
inline const basic_cmplx<scalar_word_t<Word>>* phase_factors_of(const fft_plan& plan)
{
    if constexpr (std::is_same_v<scalar_word_t<Word>, int32_t>)
        return plan.phase_table.data();
    else
        return plan.phase_table64.data();
}

// One frame through one arithmetic, one set of formats and one scale. data:
// N samples in natural order, transformed in place into the spectrum in the
// plan's order (natural, or digit-reversed as the butterflies leave it).
// per_butterfly: null, or plan.butterflies tallies in schedule order
// (butterfly b is in rank b / (N / 4)). A bad selector stops the frame
// part-way, wraps zero.
template <class Arith, class Fmt, class Scale, class Events, class Word>
datapath_status run_frame(Events& ev, const fft_plan& plan, const Fmt& f, Scale& scale, basic_cmplx<Word>* data,
                          tally_t<Word>& wraps, tally_t<Word>* per_butterfly)
{
    const uint32_t n = plan.points;
    const bool inverse = plan.config.direction == direction_mode::inverse;
    if (inverse)
        exchange_parts(data, n);
    basic_rank_records<Word> records;
    records.butterfly_wraps = per_butterfly;
    const datapath_status st = run_ranks_with<Arith>(ev, f, scale, plan.schedule, phase_factors_of<Word>(plan), data,
                                                     n, plan.mult_alg, trace_window{}, records);
    if (st != datapath_status::ok) [[unlikely]] {
        wraps = tally_t<Word>{};
        return st;
    }
    wraps = records.wraps;
    if (plan.config.order == order_mode::natural) {
        // The permutation is its own inverse (the plan checked it):
        // exchanging each pair once reorders in place, with no second buffer
        // and no generator model per frame.
        const uint32_t* from = plan.permutation.data();
        for (uint32_t k = 0; k < n; ++k)
            if (from[k] > k)
                std::swap(data[k], data[from[k]]);
    }
    if (inverse)
        exchange_parts(data, n);
    return datapath_status::ok;
}

// Calls f with the arithmetic policy of a rounding and an overflow.
template <class F>
decltype(auto) with_arithmetic(rounding_mode r, overflow_mode o, F&& f)
{
    using R = rounding_mode;
    using O = overflow_mode;
    const bool wrap = o == O::wrap;
    switch (r) {
    case R::half_up:
        return wrap ? f(arithmetic<R::half_up, O::wrap>{}) : f(arithmetic<R::half_up, O::saturate>{});
    case R::convergent:
        return wrap ? f(arithmetic<R::convergent, O::wrap>{}) : f(arithmetic<R::convergent, O::saturate>{});
    case R::truncate:
        break;
    }
    return wrap ? f(arithmetic<R::truncate, O::wrap>{}) : f(arithmetic<R::truncate, O::saturate>{});
}

// Calls run(arith, formats, scale) with the datapath of a plan: the console
// program's arithmetic, with its formats known at compile time, when the plan
// has them (whatever its product, direction and order), else the plan's
// arithmetic, formats and shifts; then gives the exponent and the shifts
// applied, the same in every lane (lanes run only plans whose shifts are
// fixed).
template <class Word, class Run>
datapath_status with_plan_datapath(const fft_plan& plan, int32_t& exponent, std::array<int8_t, max_ranks>& shifts,
                                   Run&& run)
{
    if constexpr (std::is_same_v<scalar_word_t<Word>, int32_t>) {
        if (plan.formats.spec_datapath) {
            halving_scale halving;
            exponent = static_cast<int32_t>(2 * plan.ranks);
            for (uint32_t r = 0; r < plan.ranks; ++r)
                shifts[r] = 2;
            return run(spec_arithmetic{}, spec_formats{}, halving);
        }
    }
    const datapath_formats& fm = plan.formats;
    planned_scale scale{fm.rank_shift.data(), fm.shifts_per_frame, fm.registers.fraction};
    const datapath_status st = with_arithmetic(plan.config.rounding, plan.config.overflow,
                                               [&](auto arith) { return run(arith, fm.registers, scale); });
    exponent = scale.exponent;
    for (uint32_t r = 0; r < plan.ranks; ++r)
        shifts[r] = scale.applied[r];
    return st;
}

// A frame of a plan with any listener. (Lanes of frames have their own
// driver over the same butterfly, run_lane_plan in fft/frame_lanes.h, which
// puts the points in order as they are transposed back into frames.)
template <class Events, class Word>
datapath_status run_plan(Events& ev, const fft_plan& plan, basic_cmplx<Word>* data, tally_t<Word>& wraps,
                         tally_t<Word>* per_butterfly, int32_t& exponent, std::array<int8_t, max_ranks>& shifts)
{
    return with_plan_datapath<Word>(plan, exponent, shifts, [&](auto arith, const auto& formats, auto& scale) {
        return run_frame<decltype(arith)>(ev, plan, formats, scale, data, wraps, per_butterfly);
    });
}

// The frame of a plan with any listener. Frames of 32-bit words need a plan
// of 32-bit words, and 64 of 64.
template <class Events, class Word>
datapath_status transform_frame_with(Events& ev, const fft_plan& plan, basic_cmplx<Word>* data, frame_outcome& out,
                                     wrap_tally* per_butterfly = nullptr)
{
    if ((sizeof(Word) == 8) != wide_words(plan)) [[unlikely]]
        return datapath_status::word_mismatch;
    return run_plan(ev, plan, data, out.wraps, per_butterfly, out.exponent, out.shifts);
}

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
// instruction set the processor runs (fft/frame_lanes.h), the same words,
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

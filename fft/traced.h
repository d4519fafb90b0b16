// The traced frame: one frame of scalar words in place, its butterflies in
// the schedule's order, every event and record the console program takes.
// Also what every way of running a frame shares: the outcome, the direction's
// exchange of parts and the datapath of a plan (its arithmetic, formats and
// scale, chosen once a frame).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "fft/butterfly.h"
#include "fft/plan.h"
#include "fft/ranks.h"
#include "fixed/events.h"
#include "fixed/formats.h"
#include "fixed/multipliers.h"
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

// The plan's phase table in the words of a frame.
inline const cmplx* phase_factors_of(const fft_plan& plan, int32_t) { return plan.phase_table.data(); }
inline const cmplx64* phase_factors_of(const fft_plan& plan, int64_t) { return plan.phase_table64.data(); }

// The layout of the traced frame (see run_ranks_with): the frame's points in
// place, one butterfly a block with the factors of its site, the trace
// window, and the records the console program and batch work keep.
template <class Word>
struct traced_frame {
    using word = Word;
    std::span<const butterfly_site> schedule;
    const basic_cmplx<scalar_word_t<Word>>* phase_table;
    basic_cmplx<Word>* data;
    uint32_t n;
    trace_window window;
    basic_rank_records<Word>& records;
    uint32_t butterfly = 0;  // the number of the butterfly running
    int traced = 0;

    const basic_cmplx<Word>* points() const { return data; }
    uint32_t point_count() const { return n; }

    template <class Step>
    void each_block(Step&& step)
    {
        for (const butterfly_site& site : schedule) {
            const uint32_t l1 = site.twiddle;
            const basic_cmplx<Word> w1 = lane_factor<Word>(phase_table[l1]), w2 = lane_factor<Word>(phase_table[2 * l1]),
                                    w3 = lane_factor<Word>(phase_table[3 * l1]);
            if (!step(site.rank, w1, w2, w3, [&](auto&& f) { return f(site); }))
                return;
        }
    }
    butterfly_legs<Word> load(const butterfly_site& u, basic_cmplx<Word>*) const
    {
        const uint32_t i0 = u.i0, s = u.stride;
        return {data, i0, i0 + s, i0 + 2 * s, i0 + 3 * s};
    }
    static void store(const butterfly_site&, const butterfly_legs<Word>&) {}
    template <class Events>
    int heard(Events& ev, const butterfly_site&, const butterfly_legs<Word>& x, const basic_cmplx<Word>& w1,
              const basic_cmplx<Word>& w2, const basic_cmplx<Word>& w3)
    {
        if (window.trace_on != 0) {
            // 32-bit equality of the unsigned counter and the signed setting
            if (butterfly == static_cast<uint32_t>(window.start_butterfly))
                traced = 1;
            if (butterfly == static_cast<uint32_t>(window.end_butterfly))
                traced = 0;
        }
        if (records.trace_buffer) {
            basic_cmplx<Word>* t = records.trace_buffer + records.trace_fill;
            t[0] = x.points[x.i0];
            t[1] = x.points[x.i1];
            t[2] = x.points[x.i2];
            t[3] = x.points[x.i3];
            records.trace_fill += 4;
        }
        if (records.phase_buffer) {
            basic_cmplx<Word>* p = records.phase_buffer + records.phase_fill;
            p[0] = lane_factor<Word>(phase_table[0]);
            p[1] = w1;
            p[2] = w2;
            p[3] = w3;
            records.phase_fill += 4;
        }
        if (traced == 1)
            ev.butterfly_traced(butterfly);
        return traced;
    }
    void ran(const butterfly_site&, const tally_t<Word>& w)
    {
        records.wraps.adder += w.adder;
        records.wraps.multiplier += w.multiplier;
        if (records.butterfly_wraps)
            records.butterfly_wraps[butterfly] = w;
        ++butterfly;
    }
};

// The console program's ranks: its arithmetic, its formats, every stage
// halved, the frame traced; the spectrum is left in base-4 digit-reversed
// order.
template <class Events>
datapath_status run_ranks(Events& ev, std::span<const butterfly_site> schedule, const cmplx* phase_table, cmplx* data,
                          int mult_alg, const trace_window& window, rank_records& records)
{
    halving_scale halving;
    traced_frame<int32_t> layout{schedule, phase_table, data, 0, window, records};
    return run_ranks_with<default_arithmetic>(ev, default_datapath_formats{}, halving, layout, mult_alg);
}

// One traced frame through one arithmetic, one set of formats and one scale.
// data: N samples in natural order, transformed in place into the spectrum
// in the plan's order (natural, or digit-reversed as the butterflies leave
// it). per_butterfly: null, or plan.butterflies tallies in schedule order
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
    traced_frame<Word> layout{plan.schedule, phase_factors_of(plan, Word{}), data, n, trace_window{}, records};
    const datapath_status st = run_ranks_with<Arith>(ev, f, scale, layout, plan.mult_alg);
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
// fixed). The console program's formats are 32-bit words.
template <class Word, class Run>
datapath_status with_plan_datapath(const fft_plan& plan, int32_t& exponent, std::array<int8_t, max_ranks>& shifts,
                                   Run&& run)
{
    if constexpr (sizeof(scalar_word_t<Word>) == sizeof(int32_t)) {
        if (plan.formats.default_datapath) {
            halving_scale halving;
            exponent = static_cast<int32_t>(2 * plan.ranks);
            for (uint32_t r = 0; r < plan.ranks; ++r)
                shifts[r] = 2;
            return run(default_arithmetic{}, default_datapath_formats{}, halving);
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

// A traced frame of a plan with any listener.
template <class Events, class Word>
datapath_status run_plan(Events& ev, const fft_plan& plan, basic_cmplx<Word>* data, tally_t<Word>& wraps,
                         tally_t<Word>* per_butterfly, int32_t& exponent, std::array<int8_t, max_ranks>& shifts)
{
    return with_plan_datapath<Word>(plan, exponent, shifts, [&](auto arith, const auto& formats, auto& scale) {
        return run_frame<decltype(arith)>(ev, plan, formats, scale, data, wraps, per_butterfly);
    });
}

// The traced frame of a plan with any listener. Frames of 32-bit words need
// a plan of 32-bit words, and 64 of 64.
template <class Events, class Word>
datapath_status transform_frame_with(Events& ev, const fft_plan& plan, basic_cmplx<Word>* data, frame_outcome& out,
                                     wrap_tally* per_butterfly = nullptr)
{
    if ((sizeof(Word) == 8) != wide_words(plan)) [[unlikely]]
        return datapath_status::word_mismatch;
    return run_plan(ev, plan, data, out.wraps, per_butterfly, out.exponent, out.shifts);
}

// The ranks of the radix-4 transform: the butterfly schedule of N points, the
// scales of the ranks, and the one driver that runs every rank over a layout
// of the frame's points (fft/traced.h, fft/one_frame.h, fft/many_frames.h).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "fft/butterfly.h"
#include "fixed/events.h"
#include "fixed/values.h"

// log4 N ranks; the transform is complete only for N a power of 4.
inline uint32_t rank_count(uint32_t n) { return static_cast<uint32_t>(ilog2(static_cast<int32_t>(n))) >> 1; }
inline uint32_t butterfly_count(uint32_t n) { return n / 4 * rank_count(n); }
// Records of every butterfly: four inputs, and four phase factors.
inline uint32_t trace_record_count(uint32_t n) { return n * rank_count(n); }
inline uint32_t phase_record_count(uint32_t n) { return (n / 4) * rank_count(n) * 4; }

// One butterfly of the schedule: samples i0 + k * stride and phase factors
// W^(k * twiddle) for k = 0 .. 3.
struct butterfly_site {
    uint32_t i0;
    uint32_t stride;   // s: distance between the butterfly's four samples
    uint32_t twiddle;  // l1 = k * step: the phase-factor index of output 1
    uint32_t rank;
};

// Every butterfly in the order it runs, numbered from 0 across the ranks.
std::vector<butterfly_site> butterfly_schedule(uint32_t n);
// The schedule's butterflies (their numbers) depth first: each group of a
// rank followed by its four quarters at the next, so that a quarter's points
// stay in the nearest cache while its later ranks run. A butterfly reads and
// writes only its own four points, and those of a group are written by its
// parent group alone, so the results are those of the schedule's order.
std::vector<uint32_t> depth_first_order(uint32_t n);

// Which butterflies the listener hears about in full: with trace_on nonzero,
// from the one numbered start_butterfly up to, not including, end_butterfly.
struct trace_window {
    int32_t trace_on = 0;
    int32_t start_butterfly = 0;
    int32_t end_butterfly = 0;
};

// What a run of the ranks leaves besides the data. Each buffer may be null;
// the console program keeps the trace and phase records, batch work the
// overflows of every butterfly.
template <class Word>
struct basic_rank_records {
    basic_cmplx<Word>* trace_buffer = nullptr;  // each butterfly's four inputs, before it runs
    basic_cmplx<Word>* phase_buffer = nullptr;  // each butterfly's W0 .. W3
    tally_t<Word>* butterfly_wraps = nullptr;   // one tally per butterfly, in schedule order
    uint32_t trace_fill = 0;
    uint32_t phase_fill = 0;
    tally_t<Word> wraps;                        // the whole run
};
using rank_records = basic_rank_records<int32_t>;

// How the ranks of a frame shift. A scale is told when a rank starts (with
// the rank's inputs, which block floating point measures) and gives each
// rank's shifts itself. The console program's: every rank halves after both
// adder stages, the DFT / N, its shifts constants that the butterfly's proofs
// that a sum fits (fft/butterfly.h) fold at compile time.
struct halving_scale {
    template <class Word>
    static constexpr void start_rank(uint32_t, const basic_cmplx<Word>*, uint32_t)
    {
    }
    static constexpr stage_shifts shifts(uint32_t) { return stages_of(2); }
};

// Block floating point: the magnitude bits b of a rank's inputs (every part v
// has -2^b <= v < 2^b), as a hardware unit tracks them while the previous
// rank writes its outputs, decide the rank's shift: the smallest of 0, 1, 2
// that keeps its 4-point sums, at most 4 2^b / 2^shift a part, within the
// full scale of the samples, 2^F. Ranks of small data shift less and keep
// their low bits. A value computed from the data, not control flow around
// the arithmetic.
//
// Why nothing overflows in the registers of block floating point (B + 2 bits,
// fft/datapath.cpp): a frame of parts within B bits has |x| <= sqrt 2 2^F. A
// rank that shifts by 2 averages four values and multiplies by a phase
// factor of magnitude 1 (to 2^(1-G)), so its outputs are no larger than its
// inputs but for a few LSB of rounding; a rank that shifts less has sums of
// parts up to 2^F, so its outputs stay within sqrt 2 2^F too. Every rank's
// input is thus within about 1.1 sqrt 2 2^F plus a few LSB a rank, its first
// sums within 2 1.1 sqrt 2 2^F < 2^(F+2), and its pre-adders and products
// within sqrt 2 of its outputs: all inside F + 3 = B + 2 bits.
template <class Word>
inline int magnitude_bits(const basic_cmplx<Word>* data, uint32_t n)
{
    constexpr int top = static_cast<int>(8 * sizeof(Word)) - 1;
    Word all = 0;
    for (uint32_t k = 0; k < n; ++k)
        all |= (data[k].rx ^ (data[k].rx >> top)) | (data[k].ix ^ (data[k].ix >> top));
    return static_cast<int>(std::bit_width(static_cast<std::make_unsigned_t<Word>>(all)));
}

inline int block_float_shift(int magnitude_bits, int fraction)
{
    const int need = magnitude_bits + 2 - fraction;
    return need < 0 ? 0 : (need > 2 ? 2 : need);
}

// The shifts of a plan: each rank's fixed shift, or under block floating
// point the shift its inputs need; the total is the frame's exponent.
struct planned_scale {
    const int* rank_shift;
    bool per_frame;
    int fraction;
    int exponent = 0;
    std::array<int8_t, 8> applied{};  // the shift of each rank started so far

    template <class Word>
    void start_rank(uint32_t rank, const basic_cmplx<Word>* data, uint32_t n)
    {
        // Lanes of frames run only plans whose shifts are fixed (the plan's
        // lanes_fit): a shift per frame would differ from lane to lane.
        int s = rank_shift[rank];
        if constexpr (!is_lane_v<Word>) {
            if (per_frame)
                s = block_float_shift(magnitude_bits(data, n), fraction);
        }
        exponent += s;
        applied[rank & 7u] = static_cast<int8_t>(s);
    }
    stage_shifts shifts(uint32_t rank) const { return stages_of(applied[rank & 7u]); }
};

// Where a butterfly finds its four points: points[i0], points[i1], ...
template <class Word>
struct butterfly_legs {
    basic_cmplx<Word>* points;
    uint32_t i0, i1, i2, i3;
};

// The one rank driver: every butterfly of a frame in the order its layout
// gives, each rank's shifts from the scale. A layout says where the points
// are and nothing of the arithmetic:
//   Layout::word            the word of one point: a scalar, or lanes (of
//                           several frames, or of a rank's butterflies)
//   points(), point_count() what a scale measures when a rank starts (block
//                           floating point: one frame's inputs)
//   each_block(step)        the butterflies in their order, as blocks of one
//                           rank that share their phase factors: it calls
//                           step(rank, w1, w2, w3, each_unit), each_unit(f)
//                           calling f(u) for each butterfly (or lanes of
//                           butterflies) u of the block, and stops when a
//                           call returns false
//   load(u, scratch)        where u's four points are (legs 0 .. 3): in
//                           place, or exchanged into the scratch points
//   store(u, legs)          after u ran: nothing for points in place, else
//                           the points exchanged back (or sent out)
//   heard(ev, u, legs, w1, w2, w3)  what the listener and the records take
//                           before u runs; returns its trace flag (1: traced)
//   ran(u, wraps)           u's register overflows
// A rank starts at its first butterfly: the ranks of a depth-first order
// start in turn, as rank by rank. A bad product selector stops the run in
// the butterfly that meets it, its points not stored.
template <class Arith, class Fmt, class Scale, class Events, class Layout, class Selector>
datapath_status run_ranks_with(Events& ev, const Fmt& f, Scale& scale, Layout& layout, Selector mult_alg)
{
    using Word = typename Layout::word;
    datapath_status st = datapath_status::ok;
    uint32_t started = 0;  // ranks started so far
    layout.each_block([&](uint32_t rank, const auto& w1, const auto& w2, const auto& w3, auto&& each_unit) {
        if (rank >= started) {
            started = rank + 1;
            ev.rank_started(rank);
            scale.start_rank(rank, layout.points(), layout.point_count());
        }
        const stage_shifts sh = scale.shifts(rank);
        each_unit([&](const auto& u) {
            basic_cmplx<Word> scratch[4];
            const butterfly_legs<Word> legs = layout.load(u, scratch);
            const int traced = layout.heard(ev, u, legs, w1, w2, w3);
            tally_t<Word> wraps;
            st = radix4_butterfly_with<Arith>(ev, wraps, f, sh, legs.points, legs.i0, legs.i1, legs.i2, legs.i3, w1,
                                              w2, w3, traced, mult_alg);
            layout.ran(u, wraps);
            if (st != datapath_status::ok) [[unlikely]]
                return false;
            layout.store(u, legs);
            return true;
        });
        return st == datapath_status::ok;
    });
    return st;
}

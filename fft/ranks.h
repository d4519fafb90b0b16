// The rank-by-rank driver of the radix-4 transform: the butterfly schedule of
// N points and the run of every rank over it.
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

template <class Word>
inline void fetch_twiddles(const basic_cmplx<scalar_word_t<Word>>* phase_table, uint32_t l1, uint32_t l2, uint32_t l3,
                           basic_cmplx<Word>& w0, basic_cmplx<Word>& w1, basic_cmplx<Word>& w2, basic_cmplx<Word>& w3)
{
    cmplx_copy(lane_factor<Word>(phase_table[0]), w0);
    cmplx_copy(lane_factor<Word>(phase_table[l1]), w1);
    cmplx_copy(lane_factor<Word>(phase_table[l2]), w2);
    cmplx_copy(lane_factor<Word>(phase_table[l3]), w3);
}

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

// How the ranks of a frame shift. The console program's: every rank halves
// after both adder stages, the DFT / N.
struct halving_scale {
    template <class Word>
    static constexpr stage_shifts start_rank(uint32_t, const basic_cmplx<Word>*, uint32_t)
    {
        return stages_of(2);
    }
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
    std::array<int8_t, 8> applied{};  // the shift of each rank run so far

    template <class Word>
    stage_shifts start_rank(uint32_t rank, const basic_cmplx<Word>* data, uint32_t n)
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
        return stages_of(s);
    }
};

// Every rank and every butterfly, in place; the spectrum is left in base-4
// digit-reversed order, scaled by the shifts of the scale. A bad product
// selector stops the run in the butterfly that meets it.
template <class Arith, class Fmt, class Scale, class Events, class Word>
datapath_status run_ranks_with(Events& ev, const Fmt& f, Scale& scale, std::span<const butterfly_site> schedule,
                               const basic_cmplx<scalar_word_t<Word>>* phase_table, basic_cmplx<Word>* data, uint32_t n,
                               int mult_alg, const trace_window& window, basic_rank_records<Word>& records)
{
    uint32_t butterfly = 0;
    uint32_t rank = UINT32_MAX;
    int traced = 0;
    // Every rank sets its shifts before its first butterfly; starting from
    // the halving's lets the compiler see them constant under halving_scale,
    // so the butterfly's proofs that a sum fits (fft/butterfly.h) are made
    // at compile time.
    stage_shifts shifts = stages_of(2);
    for (const butterfly_site& site : schedule) {
        if (site.rank != rank) {
            rank = site.rank;
            ev.rank_started(rank);
            shifts = scale.start_rank(rank, data, n);
        }
        if (window.trace_on != 0) {
            // 32-bit equality of the unsigned counter and the signed setting
            if (butterfly == static_cast<uint32_t>(window.start_butterfly))
                traced = 1;
            if (butterfly == static_cast<uint32_t>(window.end_butterfly))
                traced = 0;
        }
        const uint32_t s = site.stride, i0 = site.i0, i1 = i0 + s, i2 = i0 + 2 * s, i3 = i0 + 3 * s;
        const uint32_t l1 = site.twiddle, l2 = 2 * l1, l3 = 3 * l1;
        if (records.trace_buffer) {
            basic_cmplx<Word>* t = records.trace_buffer + records.trace_fill;
            t[0] = data[i0];
            t[1] = data[i1];
            t[2] = data[i2];
            t[3] = data[i3];
            records.trace_fill += 4;
        }
        basic_cmplx<Word> w0, w1, w2, w3;
        fetch_twiddles(phase_table, l1, l2, l3, w0, w1, w2, w3);
        if (records.phase_buffer) {
            basic_cmplx<Word>* p = records.phase_buffer + records.phase_fill;
            p[0] = w0;
            p[1] = w1;
            p[2] = w2;
            p[3] = w3;
            records.phase_fill += 4;
        }
        if (traced == 1)
            ev.butterfly_traced(butterfly);
        tally_t<Word> w;
        const datapath_status st =
            radix4_butterfly_with<Arith>(ev, w, f, shifts, data, i0, i1, i2, i3, w1, w2, w3, traced, mult_alg);
        records.wraps.adder += w.adder;
        records.wraps.multiplier += w.multiplier;
        if (records.butterfly_wraps)
            records.butterfly_wraps[butterfly] = w;
        if (st != datapath_status::ok) [[unlikely]]
            return st;
        ++butterfly;
    }
    return datapath_status::ok;
}

// The console program's ranks: its arithmetic, its formats, every stage halved.
template <class Events>
datapath_status run_ranks(Events& ev, std::span<const butterfly_site> schedule, const cmplx* phase_table, cmplx* data,
                          int mult_alg, const trace_window& window, rank_records& records)
{
    halving_scale halving;
    return run_ranks_with<spec_arithmetic>(ev, spec_formats{}, halving, schedule, phase_table, data, 0, mult_alg,
                                           window, records);
}

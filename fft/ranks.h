// The rank-by-rank driver of the radix-4 transform: the butterfly schedule of
// N points and the run of every rank over it.
#pragma once

#include <cstdint>
#include <span>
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

inline void fetch_twiddles(const cmplx* phase_table, uint32_t l1, uint32_t l2, uint32_t l3, cmplx& w0, cmplx& w1,
                           cmplx& w2, cmplx& w3)
{
    cmplx_copy(phase_table[0], w0);
    cmplx_copy(phase_table[l1], w1);
    cmplx_copy(phase_table[l2], w2);
    cmplx_copy(phase_table[l3], w3);
}

// Which butterflies the listener hears about in full: with trace_on nonzero,
// from the one numbered start_butterfly up to, not including, end_butterfly.
struct trace_window {
    int32_t trace_on = 0;
    int32_t start_butterfly = 0;
    int32_t end_butterfly = 0;
};

// What a run of the ranks leaves besides the data. Each buffer may be null;
// the console program keeps the trace and phase records, batch work the wraps
// of every butterfly.
struct rank_records {
    cmplx* trace_buffer = nullptr;       // each butterfly's four inputs, before it runs
    cmplx* phase_buffer = nullptr;       // each butterfly's W0 .. W3
    wrap_tally* butterfly_wraps = nullptr;  // one tally per butterfly, in schedule order
    uint32_t trace_fill = 0;
    uint32_t phase_fill = 0;
    wrap_tally wraps;                    // the whole run
};

// Every rank and every butterfly, in place; the spectrum is left in base-4
// digit-reversed order, scaled by 1/N. A bad product selector stops the run
// in the butterfly that meets it.
template <class Events>
datapath_status run_ranks(Events& ev, std::span<const butterfly_site> schedule, const cmplx* phase_table,
                          cmplx* data, int mult_alg, const trace_window& window, rank_records& records)
{
    uint32_t butterfly = 0;
    uint32_t rank = UINT32_MAX;
    int traced = 0;
    for (const butterfly_site& site : schedule) {
        if (site.rank != rank) {
            rank = site.rank;
            ev.rank_started(rank);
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
            cmplx* t = records.trace_buffer + records.trace_fill;
            t[0] = data[i0];
            t[1] = data[i1];
            t[2] = data[i2];
            t[3] = data[i3];
            records.trace_fill += 4;
        }
        cmplx w0, w1, w2, w3;
        fetch_twiddles(phase_table, l1, l2, l3, w0, w1, w2, w3);
        if (records.phase_buffer) {
            cmplx* p = records.phase_buffer + records.phase_fill;
            p[0] = w0;
            p[1] = w1;
            p[2] = w2;
            p[3] = w3;
            records.phase_fill += 4;
        }
        if (traced == 1)
            ev.butterfly_traced(butterfly);
        wrap_tally w;
        const datapath_status st = radix4_butterfly(ev, w, data, i0, i1, i2, i3, w1, w2, w3, traced, mult_alg);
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

// One radix-4 decimation-in-frequency butterfly as the datapath computes it,
// over the arithmetic policy (rounding, overflow) and the register formats of
// the datapath; the console program's is default_arithmetic over default_datapath_formats,
// with both adder stages halved.
#pragma once

#include <cstdint>

#include "fixed/adders.h"
#include "fixed/events.h"
#include "fixed/formats.h"
#include "fixed/multipliers.h"
#include "fixed/values.h"

// The butterfly's formats: 17-bit adders, 16-bit multipliers, 15 fraction bits.
inline constexpr int adder_ibits = 2, multiplier_ibits = 1, fraction_bits = 15;

// The shifts of a rank's two adder stages, 0 or 1 bit each: a rank that
// shifts by one bit halves after its first stage.
struct stage_shifts {
    int first, second;
};
constexpr stage_shifts stages_of(int rank_shift) { return {rank_shift > 0 ? 1 : 0, rank_shift > 1 ? 1 : 0}; }

// Whether the values a stage's shift leaves lie within one bit less than the
// adder register: an A-bit register's value shifted right by one bit with
// truncation is -2^(A-2) <= v < 2^(A-2), so the sum or difference of two of
// them lies within the A-bit register. (Rounding to nearest can give
// 2^(A-2) itself, whose double does not fit; so can no shift.)
template <class Arith>
constexpr bool halved_by_truncation(int shift)
{
    return Arith::rounding == rounding_mode::truncate && shift == 1;
}

// The 4-point DFT scaled by 2^-(first + second): two stages of adders, each
// followed by its shift. The second stage adds the first's register values,
// so where the first shift halves by truncation no sum of it can overflow.
template <class Arith, class Fmt, class Events, class Word>
inline void radix4_core_with(Events& ev, tally_t<Word>& wraps, const Fmt& f, stage_shifts sh, basic_cmplx<Word> x0,
                             basic_cmplx<Word> x1, basic_cmplx<Word> x2, basic_cmplx<Word> x3, basic_cmplx<Word>& y0,
                             basic_cmplx<Word>& y1, basic_cmplx<Word>& y2, basic_cmplx<Word>& y3)
{
    const int ib = f.adder_bits - f.fraction, fb = f.fraction;
    basic_cmplx<Word> t0, t1, t2, t3, u0, u1, u2, u3;
    cmplx_add_with<Arith>(ev, wraps, x0, x2, t0, ib, fb);  // adder register: Q2.15, 17 bits
    cmplx_sub_with<Arith>(ev, wraps, x0, x2, t1, ib, fb);
    cmplx_add_with<Arith>(ev, wraps, x1, x3, t2, ib, fb);
    // t3 = -j (x1 - x3): the real part from the imaginary parts and back.
    basic_real_pair<Word> t3r, t3i;
    real_sub_with<Arith>(wraps, imag_part(x1), imag_part(x3), t3r, ib, fb);
    real_sub_with<Arith>(wraps, real_part(x3), real_part(x1), t3i, ib, fb);
    t3 = basic_cmplx<Word>{t3r.r, t3i.r, t3r.rx, t3i.rx};
    cmplx_scale<Arith>(t0, sh.first);
    cmplx_scale<Arith>(t1, sh.first);
    cmplx_scale<Arith>(t2, sh.first);
    cmplx_scale<Arith>(t3, sh.first);

    ev.core_stage_done();

    const bool fits = halved_by_truncation<Arith>(sh.first);
    cmplx_add_with<Arith>(ev, wraps, t0, t2, u0, ib, fb, fits);
    cmplx_sub_with<Arith>(ev, wraps, t0, t2, u2, ib, fb, fits);
    cmplx_add_with<Arith>(ev, wraps, t1, t3, u1, ib, fb, fits);
    cmplx_sub_with<Arith>(ev, wraps, t1, t3, u3, ib, fb, fits);
    cmplx_scale<Arith>(u0, sh.second);
    cmplx_scale<Arith>(u2, sh.second);
    cmplx_scale<Arith>(u1, sh.second);
    cmplx_scale<Arith>(u3, sh.second);
    y0 = u0;
    y2 = u2;
    y1 = u1;
    y3 = u3;
}

// The 4-point DFT scaled by 1/4: two stages of 17-bit adders, each halved.
template <class Events>
inline void radix4_core(Events& ev, wrap_tally& wraps, cmplx x0, cmplx x1, cmplx x2, cmplx x3, cmplx& y0, cmplx& y1,
                        cmplx& y2, cmplx& y3)
{
    radix4_core_with<default_arithmetic>(ev, wraps, default_datapath_formats{}, stages_of(2), x0, x1, x2, x3, y0, y1,
                                         y2, y3);
}

// Core, then outputs 1..3 times w1..w3 (W0 is never applied), written back in
// place. w1..w3: the phase factors (basic_cmplx), or their phase operands
// with the pre-added pairs made once (basic_phase_operand). traced == 1
// reports the inputs, the core outputs and the products to the listener. A
// bad product selector stops the butterfly at once: nothing is written back.
template <class Arith, class Fmt, class Events, class Word, class Phase>
inline datapath_status radix4_butterfly_with(Events& ev, tally_t<Word>& wraps, const Fmt& f, stage_shifts sh,
                                             basic_cmplx<Word>* data, uint32_t i0, uint32_t i1, uint32_t i2,
                                             uint32_t i3, const Phase& w1, const Phase& w2, const Phase& w3,
                                             int traced, int mult_alg)
{
    const bool trace = traced == 1;
    if (trace)
        ev.trace_inputs(data[i0], data[i1], data[i2], data[i3], factor_of(w1), factor_of(w2), factor_of(w3));

    basic_cmplx<Word> b0, b1, b2, b3;
    radix4_core_with<Arith>(ev, wraps, f, sh, data[i0], data[i1], data[i2], data[i3], b0, b1, b2, b3);
    basic_cmplx<Word> c0, c1, c2, c3;
    cmplx_copy(b0, c0);
    cmplx_copy(b1, c1);
    cmplx_copy(b2, c2);
    cmplx_copy(b3, c3);

    if (trace)
        ev.trace_core(c0, c1, c2, c3);

    // Phase factor first, sample second; each product replaces its sample.
    // The samples are the core's register values after its second shift.
    constexpr auto ok = datapath_status::ok;
    const bool halved = halved_by_truncation<Arith>(sh.second);
    if (cmplx_mul_with<Arith>(ev, wraps, f, w1, c1, c1, mult_alg, halved) != ok ||
        cmplx_mul_with<Arith>(ev, wraps, f, w2, c2, c2, mult_alg, halved) != ok ||
        cmplx_mul_with<Arith>(ev, wraps, f, w3, c3, c3, mult_alg, halved) != ok) [[unlikely]]
        return datapath_status::bad_product_selector;

    if (trace)
        ev.trace_products(c0, c1, c2, c3);

    data[i0] = c0;
    data[i1] = c1;
    data[i2] = c2;
    data[i3] = c3;
    return datapath_status::ok;
}

// The console program's butterfly.
template <class Events>
inline datapath_status radix4_butterfly(Events& ev, wrap_tally& wraps, cmplx* data, uint32_t i0, uint32_t i1,
                                        uint32_t i2, uint32_t i3, cmplx w1, cmplx w2, cmplx w3, int traced,
                                        int mult_alg)
{
    return radix4_butterfly_with<default_arithmetic>(ev, wraps, default_datapath_formats{}, stages_of(2), data, i0, i1,
                                                     i2, i3, w1, w2, w3, traced, mult_alg);
}

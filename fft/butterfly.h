// One radix-4 decimation-in-frequency butterfly as the datapath computes it.
#pragma once

#include <cstdint>

#include "fixed/adders.h"
#include "fixed/events.h"
#include "fixed/multipliers.h"
#include "fixed/values.h"

// The butterfly's formats: 17-bit adders, 16-bit multipliers, 15 fraction bits.
inline constexpr int adder_ibits = 2, multiplier_ibits = 1, fraction_bits = 15;

// The 4-point DFT scaled by 1/4: two stages of 17-bit adders, each halved.
template <class Events>
inline void radix4_core(Events& ev, wrap_tally& wraps, cmplx x0, cmplx x1, cmplx x2, cmplx x3, cmplx& y0, cmplx& y1,
                        cmplx& y2, cmplx& y3)
{
    cmplx t0, t1, t2, t3, u0, u1, u2, u3;
    cmplx_add(ev, wraps, x0, x2, t0, adder_ibits, fraction_bits);  // Q2.15, 17-bit adder output
    cmplx_sub(ev, wraps, x0, x2, t1, adder_ibits, fraction_bits);
    cmplx_add(ev, wraps, x1, x3, t2, adder_ibits, fraction_bits);
    // t3 = -j (x1 - x3): the real part from the imaginary parts and back.
    real_pair t3r, t3i;
    real_sub(wraps, imag_part(x1), imag_part(x3), t3r, adder_ibits, fraction_bits);
    real_sub(wraps, real_part(x3), real_part(x1), t3i, adder_ibits, fraction_bits);
    t3 = cmplx{t3r.r, t3i.r, t3r.rx, t3i.rx};
    cmplx_halve(t0);
    cmplx_halve(t1);
    cmplx_halve(t2);
    cmplx_halve(t3);

    ev.core_stage_done();

    cmplx_add(ev, wraps, t0, t2, u0, adder_ibits, fraction_bits);
    cmplx_sub(ev, wraps, t0, t2, u2, adder_ibits, fraction_bits);
    cmplx_add(ev, wraps, t1, t3, u1, adder_ibits, fraction_bits);
    cmplx_sub(ev, wraps, t1, t3, u3, adder_ibits, fraction_bits);
    cmplx_halve(u0);
    cmplx_halve(u2);
    cmplx_halve(u1);
    cmplx_halve(u3);
    y0 = u0;
    y2 = u2;
    y1 = u1;
    y3 = u3;
}

// Core, then outputs 1..3 times w1..w3 (W0 is never applied), written back in
// place. traced == 1 reports the inputs, the core outputs and the products to
// the listener. A bad product selector stops the butterfly at once: nothing
// is written back.
template <class Events>
inline datapath_status radix4_butterfly(Events& ev, wrap_tally& wraps, cmplx* data, uint32_t i0, uint32_t i1,
                                        uint32_t i2, uint32_t i3, cmplx w1, cmplx w2, cmplx w3, int traced,
                                        int mult_alg)
{
    const bool trace = traced == 1;
    if (trace)
        ev.trace_inputs(data[i0], data[i1], data[i2], data[i3], w1, w2, w3);

    cmplx b0, b1, b2, b3;
    radix4_core(ev, wraps, data[i0], data[i1], data[i2], data[i3], b0, b1, b2, b3);
    cmplx c0, c1, c2, c3;
    cmplx_copy(b0, c0);
    cmplx_copy(b1, c1);
    cmplx_copy(b2, c2);
    cmplx_copy(b3, c3);

    if (trace)
        ev.trace_core(c0, c1, c2, c3);

    // Phase factor first, sample second; each product replaces its sample.
    constexpr auto ok = datapath_status::ok;
    if (cmplx_mul(ev, wraps, w1, c1, c1, multiplier_ibits, fraction_bits, mult_alg) != ok ||
        cmplx_mul(ev, wraps, w2, c2, c2, multiplier_ibits, fraction_bits, mult_alg) != ok ||
        cmplx_mul(ev, wraps, w3, c3, c3, multiplier_ibits, fraction_bits, mult_alg) != ok) [[unlikely]]
        return datapath_status::bad_product_selector;

    if (trace)
        ev.trace_products(c0, c1, c2, c3);

    data[i0] = c0;
    data[i1] = c1;
    data[i2] = c2;
    data[i3] = c3;
    return datapath_status::ok;
}

// The datapath's 16-bit multipliers and the complex product of a phase factor
// and a data value.
#pragma once

#include <cmath>

#include "fixed/adders.h"
#include "fixed/events.h"
#include "fixed/values.h"

// The product register: the low 32 bits of a * b, shifted right by `scale`
// bits (truncation toward minus infinity), then cut to W bits. A result that
// differs from the exact scaled product is a wrap.
inline int32_t product_register(int32_t a, int32_t b, int scale, int bits, wrap_tally& wraps)
{
    const int64_t exact = int64_t{a} * b;
    const int32_t r = wrap_to(shift_right(low32(exact), scale), bits);
    wraps.multiplier += static_cast<uint32_t>(r != shift_right(exact, scale));
    return r;
}

// Full 32-bit product, truncated by 2^-fbits and cut to the W = ibits + fbits
// bit register.
template <class Events>
inline int32_t fixed_mul(Events& ev, wrap_tally& wraps, int32_t a, int32_t b, int ibits, int fbits)
{
    ev.multiplier_used(multiplier_kind::fixed_mul, ibits, fbits);
    return product_register(a, b, fbits, ibits + fbits, wraps);
}

// The same, scaled by 2^-(fbits - 1): the result is doubled.
template <class Events>
inline int32_t fixed_mul_x2(Events& ev, wrap_tally& wraps, int32_t a, int32_t b, int ibits, int fbits)
{
    ev.multiplier_used(multiplier_kind::fixed_mul_x2, ibits, fbits);
    return product_register(a, b, fbits - 1, ibits + fbits, wraps);
}

template <class Events>
inline void real_mul_x2(Events& ev, wrap_tally& wraps, real_pair a, real_pair b, real_pair& out, int ibits, int fbits)
{
    out.r = static_cast<float>(double{a.r} * b.r * 2.0);
    out.rx = fixed_mul_x2(ev, wraps, a.rx, b.rx, ibits, fbits);
}

// The 3-multiply 5-add product. The pre- and post-adders are 17-bit (2, 15)
// adders, the multipliers 16-bit (1, 15) doubling multipliers, whatever
// format the caller names.
template <class Events>
inline void cmplx_mul_3(Events& ev, wrap_tally& wraps, cmplx w, cmplx x, cmplx& out, int, int)
{
    if (w.i == 1.0 || std::isnan(w.i))
        ev.product_trap_3();
    const real_pair wr = real_part(w), wi = imag_part(w);
    const real_pair xr = real_part(x), xi = imag_part(x);
    real_pair d1, p1, d2, p2, re, d3, p3, im;

    real_sub(wraps, xr, xi, d1, 2, 15);        // Q2.15, 17 bits
    real_halve(d1);                            // back to the 16-bit multiplier input
    real_mul_x2(ev, wraps, d1, wi, p1, 1, 15);  // wi (xr - xi), Q1.15
    real_sub(wraps, wr, wi, d2, 2, 15);
    real_halve(d2);
    real_mul_x2(ev, wraps, xr, d2, p2, 1, 15);  // xr (wr - wi)
    real_add(wraps, p1, p2, re, 2, 15);        // wr xr - wi xi, Q2.15
    real_add(wraps, wr, wi, d3, 2, 15);
    real_halve(d3);
    real_mul_x2(ev, wraps, xi, d3, p3, 1, 15);  // xi (wr + wi)
    real_add(wraps, p1, p3, im, 2, 15);        // wi xr + wr xi

    out.r = re.r;
    out.rx = re.rx;
    out.i = im.r;
    out.ix = im.rx;
}

// The 4-multiply 2-add product: the float image in one rounding of the
// double-precision expression; the integer parts are the plain 32-bit sums
// of two 16-bit products, up to 17 bits, not cut.
template <class Events>
inline void cmplx_mul_4(Events& ev, wrap_tally& wraps, cmplx w, cmplx x, cmplx& out, int ibits, int fbits)
{
    out.r = static_cast<float>(double{w.r} * x.r - double{w.i} * x.i);
    const int32_t rr = fixed_mul(ev, wraps, w.rx, x.rx, ibits, fbits);
    const int32_t ii = fixed_mul(ev, wraps, w.ix, x.ix, ibits, fbits);
    out.rx = low32(int64_t{rr} - ii);
    out.i = static_cast<float>(double{w.i} * x.r + double{w.r} * x.i);
    const int32_t ir = fixed_mul(ev, wraps, w.ix, x.rx, ibits, fbits);
    const int32_t ri = fixed_mul(ev, wraps, w.rx, x.ix, ibits, fbits);
    out.ix = low32(int64_t{ir} + ri);

    // The traps test the parts as stored; a trap leaves the product as it is.
    if (!(out.r >= -1.0 && out.r < 1.0))
        ev.product_trap_4(product_part::real, out.r);
    if (!(out.i >= -1.0 && out.i < 1.0))
        ev.product_trap_4(product_part::imag, out.i);
}

// mult_alg 0: the 3-multiply 5-add product; 1: the 4-multiply 2-add product;
// anything else is an error, met before anything is computed or reported,
// and `out` is left as it was.
template <class Events>
inline datapath_status cmplx_mul(Events& ev, wrap_tally& wraps, cmplx w, cmplx x, cmplx& out, int ibits, int fbits,
                                 int mult_alg)
{
    if (mult_alg != 0 && mult_alg != 1) [[unlikely]]
        return datapath_status::bad_product_selector;
    ev.product_algorithm(mult_alg);
    if (mult_alg == 0)
        cmplx_mul_3(ev, wraps, w, x, out, ibits, fbits);
    else
        cmplx_mul_4(ev, wraps, w, x, out, ibits, fbits);
    return datapath_status::ok;
}

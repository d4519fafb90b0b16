// The datapath's multipliers and the complex product of a phase factor and a
// data value, over the arithmetic policy (fixed/registers.h) and the register
// formats (fixed/formats.h) of the datapath.
#pragma once

#include <cmath>

#include "fixed/adders.h"
#include "fixed/events.h"
#include "fixed/formats.h"
#include "fixed/registers.h"
#include "fixed/values.h"

// The product register: the exact product a * b, shifted right by `scale`
// bits with the datapath's rounding, then cut to W bits. A result the cut
// changed is an overflow. (With the 16-bit multipliers of the console
// program, scale + W <= 32: this is the low 32 bits of the product shifted and
// wrapped, as a 32-bit hardware product would be.)
template <class Arith = default_arithmetic, class Word>
inline Word product_register(Word a, Word b, int scale, int bits, tally_t<Word>& wraps)
{
    using E = exact_t<Word>;
    return register_cut<Arith, Word>(round_shift<Arith::rounding>(E{a} * b, scale), bits, wraps.multiplier);
}

// A multiplier of the datapath: the product scaled by 2^-shift and cut to a
// register of `bits` bits. The listener hears the format in the console's
// terms: fixed_mul of (ibits, fbits) shifts by fbits, fixed_mul_x2 by fbits - 1.
// b_zero: the caller knows b is 0. The exact product is then 0, and every
// rounding adds less than 2^shift before shifting it by `shift` bits, so
// the shifted value is 0, which every register holds: the word is 0 and
// nothing is counted.
template <class Arith, class Events, class Word>
inline Word multiply(Events& ev, tally_t<Word>& wraps, multiplier_kind kind, Word a, Word b, int shift, int bits,
                     bool b_zero = false)
{
    const int fbits = kind == multiplier_kind::fixed_mul ? shift : shift + 1;
    ev.multiplier_used(kind, bits - fbits, fbits);
    if (b_zero)
        return Word{};
    return product_register<Arith>(a, b, shift, bits, wraps);
}

// Full 32-bit product, truncated by 2^-fbits and cut to the W = ibits + fbits
// bit register.
template <class Events>
inline int32_t fixed_mul(Events& ev, wrap_tally& wraps, int32_t a, int32_t b, int ibits, int fbits)
{
    return multiply<default_arithmetic>(ev, wraps, multiplier_kind::fixed_mul, a, b, fbits, ibits + fbits);
}

// The same, scaled by 2^-(fbits - 1): the result is doubled.
template <class Events>
inline int32_t fixed_mul_x2(Events& ev, wrap_tally& wraps, int32_t a, int32_t b, int ibits, int fbits)
{
    return multiply<default_arithmetic>(ev, wraps, multiplier_kind::fixed_mul_x2, a, b, fbits - 1, ibits + fbits);
}

// The doubling multiplier of a pre-added operand: shift = phase fraction - 1.
// b_zero: as multiply's, for b's word (its float image is multiplied all
// the same: a * -0 is -0, +0 or NaN, and those reach the output).
template <class Arith, class Events, class Word>
inline void product_x2(Events& ev, tally_t<Word>& wraps, basic_real_pair<Word> a, basic_real_pair<Word> b,
                       basic_real_pair<Word>& out, int shift, int bits, bool b_zero = false)
{
    out.r = image_product_x2(a.r, b.r);
    out.rx = multiply<Arith>(ev, wraps, multiplier_kind::fixed_mul_x2, a.rx, b.rx, shift, bits, b_zero);
}

template <class Events>
inline void real_mul_x2(Events& ev, wrap_tally& wraps, real_pair a, real_pair b, real_pair& out, int ibits, int fbits)
{
    product_x2<default_arithmetic>(ev, wraps, a, b, out, fbits - 1, ibits + fbits);
}

// The phase operand of a product: the phase factor w and, for the 3-multiply
// product, its pre-added pair d2 = (wr - wi) / 2 and d3 = (wr + wi) / 2 with
// the overflows their two adders counted. They depend on the factor alone,
// so a plan makes them once a factor (fft/plan.h) and its lanes take them
// from there; the traced path makes them at each product.
// ImagWordZero: the factor's imaginary word is known to be 0, as W^0's is in
// every table (sin 0 = 0; its float image is -0): the products by that word
// are 0 with nothing counted (multiply's b_zero), and the compiler drops
// them. Only a caller that checked the word makes such an operand.
template <class Word, bool ImagWordZero = false>
struct basic_phase_operand {
    basic_cmplx<Word> w;
    basic_real_pair<Word> d2, d3;
    count_t<Word> pre_adder_wraps{};  // adder overflows
    static constexpr bool imag_word_zero = ImagWordZero;
};
using phase_operand = basic_phase_operand<int32_t>;

// The phase pre-adders of the 3-multiply product, wr - wi and wr + wi in
// phase adder registers (G fraction bits), each halved back to the
// multiplier's input width. Nothing in them is announced, so they may run
// before the data's pre-adder, or once for every product of the factor.
template <class Arith, class Fmt, class Word>
inline basic_phase_operand<Word> phase_pre_adders(const Fmt& f, basic_cmplx<Word> w)
{
    const int ph = f.phase_fraction, phase_ibits = f.phase_adder_bits - ph;
    basic_phase_operand<Word> op{w, {}, {}, {}};
    tally_t<Word> wraps;
    real_sub_with<Arith>(wraps, real_part(w), imag_part(w), op.d2, phase_ibits, ph);  // phase adder register: 17 bits
    real_scale<Arith>(op.d2, 1);
    real_add_with<Arith>(wraps, real_part(w), imag_part(w), op.d3, phase_ibits, ph);
    real_scale<Arith>(op.d3, 1);
    op.pre_adder_wraps = wraps.adder;
    return op;
}

// The factor of a product's phase operand, or the factor itself.
template <class Word>
inline const basic_cmplx<Word>& factor_of(const basic_cmplx<Word>& w) { return w; }
template <class Word, bool Z>
inline const basic_cmplx<Word>& factor_of(const basic_phase_operand<Word, Z>& w) { return w.w; }
// Whether a product's phase argument says its imaginary word is 0.
template <class Phase>
constexpr bool imag_word_zero_of()
{
    if constexpr (requires { Phase::imag_word_zero; })
        return Phase::imag_word_zero;
    else
        return false;
}

// A phase factor of the table in every lane (itself, for one frame).
template <class Word>
inline basic_cmplx<Word> lane_factor(const basic_cmplx<scalar_word_t<Word>>& w)
{
    if constexpr (is_lane_v<Word>)
        return {splat_real<Word>(w.r), splat_real<Word>(w.i), splat<Word>(w.rx), splat<Word>(w.ix)};
    else
        return w;
}

// A phase operand of a plan in every lane (itself, for one frame): the
// same overflows in every lane. ImagWordZero: as basic_phase_operand's (the
// caller checked p.w.ix == 0).
template <class Word, bool ImagWordZero = false>
inline basic_phase_operand<Word, ImagWordZero> lane_operand(const phase_operand& p)
{
    if constexpr (is_lane_v<Word> || ImagWordZero) {
        basic_phase_operand<Word, ImagWordZero> o;
        o.w = lane_factor<Word>(p.w);
        o.d2 = {splat_real<Word>(p.d2.r), splat<Word>(p.d2.rx)};
        o.d3 = {splat_real<Word>(p.d3.r), splat<Word>(p.d3.rx)};
        if constexpr (is_lane_v<Word>)
            o.pre_adder_wraps.cuts = p.pre_adder_wraps;
        else
            o.pre_adder_wraps = p.pre_adder_wraps;
        return o;
    } else {
        return p;
    }
}

// Whether the sum or difference of two products always fits the adder
// register: each product lies within the M-bit product register, so
// |p1 +- p2| <= 2^M, which an adder of at least M + 1 bits holds (M = 16,
// A = 17 in the console program's datapath).
template <class Fmt>
constexpr bool products_fit_adder(const Fmt& f)
{
    return f.adder_bits > f.multiplier_bits;
}

// The 3-multiply 5-add product. The data pre-adder xr - xi and the
// post-adders are adder registers (F fraction bits), the phase pre-adders
// wr - wi and wr + wi phase adder registers (G fraction bits); each pre-added
// value is halved back to the multiplier's input width and the doubling
// multiplier (shift G - 1) restores the factor, leaving F fraction bits.
// halved_data: the words of x are an adder register's halved by truncation,
// -2^(A-2) <= v < 2^(A-2), so |xr - xi| < 2^(A-1) and the data pre-adder
// cannot overflow.
// w: the phase operand, its pre-added pair already made (phase_pre_adders).
// Where its imaginary word is known to be 0 the word of p1 = wi (xr - xi) is
// 0 and uncounted, so the data pre-adder's word is not needed (its overflow
// still is, and its float image) and the post-adders' words are p2's and
// p3's, cut as ever.
template <class Arith, class Fmt, class Events, class Word, bool ImagWordZero>
inline void cmplx_mul_3_with(Events& ev, tally_t<Word>& wraps, const Fmt& f,
                             const basic_phase_operand<Word, ImagWordZero>& w, basic_cmplx<Word> x,
                             basic_cmplx<Word>& out, bool halved_data = false)
{
    if constexpr (!is_lane_v<Word>) {
        if (w.w.i == 1.0 || std::isnan(w.w.i))
            ev.product_trap_3();
    }
    const int fr = f.fraction, ph = f.phase_fraction, mul = f.multiplier_bits;
    const int data_ibits = f.adder_bits - fr;
    const basic_real_pair<Word> wi = imag_part(w.w), d2 = w.d2, d3 = w.d3;  // wr - wi, wr + wi, halved
    const basic_real_pair<Word> xr = real_part(x), xi = imag_part(x);
    basic_real_pair<Word> d1, p1, p2, re, p3, im;

    const bool post_fit = products_fit_adder(f);
    wraps.adder += w.pre_adder_wraps;                                   // the phase pre-adders' overflows
    real_sub_with<Arith>(wraps, xr, xi, d1, data_ibits, fr, halved_data); // adder register: Q2.15, 17 bits
    real_scale<Arith>(d1, 1);                                           // back to the multiplier input
    product_x2<Arith>(ev, wraps, d1, wi, p1, ph - 1, mul, ImagWordZero); // wi (xr - xi): multiplier, Q1.15, 16 bits
    product_x2<Arith>(ev, wraps, xr, d2, p2, ph - 1, mul);              // xr (wr - wi)
    real_add_with<Arith>(wraps, p1, p2, re, data_ibits, fr, post_fit);  // wr xr - wi xi, adder register
    product_x2<Arith>(ev, wraps, xi, d3, p3, ph - 1, mul);              // xi (wr + wi)
    real_add_with<Arith>(wraps, p1, p3, im, data_ibits, fr, post_fit);  // wi xr + wr xi

    out.r = re.r;
    out.rx = re.rx;
    out.i = im.r;
    out.ix = im.rx;
}

// The same from the phase factor itself, its pre-adders made here.
template <class Arith, class Fmt, class Events, class Word>
inline void cmplx_mul_3_with(Events& ev, tally_t<Word>& wraps, const Fmt& f, basic_cmplx<Word> w, basic_cmplx<Word> x,
                             basic_cmplx<Word>& out, bool halved_data = false)
{
    cmplx_mul_3_with<Arith>(ev, wraps, f, phase_pre_adders<Arith>(f, w), x, out, halved_data);
}

// The 4-multiply 2-add product: the float image in one rounding of the
// double-precision expression; four products (shift G, multiplier
// registers) and their difference and sum in adder registers. (With the
// console program's 16-bit products the 17-bit sum never changes them: the
// plain sum of two 16-bit values, as the hardware forms it; see
// products_fit_adder.)
// imag_word_zero: the caller knows w's imaginary word is 0 (multiply's b_zero).
template <class Arith, class Fmt, class Events, class Word>
inline void cmplx_mul_4_with(Events& ev, tally_t<Word>& wraps, const Fmt& f, basic_cmplx<Word> w, basic_cmplx<Word> x,
                             basic_cmplx<Word>& out, bool imag_word_zero = false)
{
    using E = exact_t<Word>;
    constexpr auto plain = multiplier_kind::fixed_mul;
    const int ph = f.phase_fraction, mul = f.multiplier_bits, add = f.adder_bits;
    out.r = image_product_pair(w.r, x.r, w.i, x.i, true);
    const bool post_fit = products_fit_adder(f);
    const Word rr = multiply<Arith>(ev, wraps, plain, w.rx, x.rx, ph, mul);
    const Word ii = multiply<Arith>(ev, wraps, plain, x.ix, w.ix, ph, mul, imag_word_zero);
    out.rx = adder_register<Arith, Word>(E{rr} - ii, add, wraps, post_fit);
    out.i = image_product_pair(w.i, x.r, w.r, x.i, false);
    const Word ir = multiply<Arith>(ev, wraps, plain, x.rx, w.ix, ph, mul, imag_word_zero);
    const Word ri = multiply<Arith>(ev, wraps, plain, w.rx, x.ix, ph, mul);
    out.ix = adder_register<Arith, Word>(E{ir} + ri, add, wraps, post_fit);

    // The traps test the parts as stored; a trap leaves the product as it
    // is. Nobody listens to lanes of frames.
    if constexpr (!is_lane_v<Word>) {
        if (!(out.r >= -1.0 && out.r < 1.0))
            ev.product_trap_4(product_part::real, out.r);
        if (!(out.i >= -1.0 && out.i < 1.0))
            ev.product_trap_4(product_part::imag, out.i);
    }
}

// mult_alg 0: the 3-multiply 5-add product; 1: the 4-multiply 2-add product;
// anything else is an error, met before anything is computed or reported,
// and `out` is left as it was. w: the phase factor (basic_cmplx), or its
// phase operand (basic_phase_operand). halved_data: as cmplx_mul_3_with's.
template <class Arith, class Fmt, class Events, class Word, class Phase>
inline datapath_status cmplx_mul_with(Events& ev, tally_t<Word>& wraps, const Fmt& f, const Phase& w,
                                      basic_cmplx<Word> x, basic_cmplx<Word>& out, int mult_alg,
                                      bool halved_data = false)
{
    if (mult_alg != 0 && mult_alg != 1) [[unlikely]]
        return datapath_status::bad_product_selector;
    ev.product_algorithm(mult_alg);
    if (mult_alg == 0)
        cmplx_mul_3_with<Arith>(ev, wraps, f, w, x, out, halved_data);
    else
        cmplx_mul_4_with<Arith>(ev, wraps, f, factor_of(w), x, out, imag_word_zero_of<Phase>());
    return datapath_status::ok;
}

// The console program's products in the (ibits, fbits) of their multipliers
// (1, 15): the 3-multiply product uses the datapath's own formats whatever
// format the caller names; the 4-multiply one multiplies in the format named
// and adds in a register one bit wider.
inline register_formats product_formats(int ibits, int fbits)
{
    return {fbits, fbits, ibits + fbits + 1, ibits + fbits, ibits + fbits + 1};
}

template <class Events>
inline void cmplx_mul_3(Events& ev, wrap_tally& wraps, cmplx w, cmplx x, cmplx& out, int, int)
{
    cmplx_mul_3_with<default_arithmetic>(ev, wraps, default_datapath_formats{}, w, x, out);
}

template <class Events>
inline void cmplx_mul_4(Events& ev, wrap_tally& wraps, cmplx w, cmplx x, cmplx& out, int ibits, int fbits)
{
    cmplx_mul_4_with<default_arithmetic>(ev, wraps, product_formats(ibits, fbits), w, x, out);
}

template <class Events>
inline datapath_status cmplx_mul(Events& ev, wrap_tally& wraps, cmplx w, cmplx x, cmplx& out, int ibits, int fbits,
                                 int mult_alg)
{
    if (mult_alg == 0)
        return cmplx_mul_with<default_arithmetic>(ev, wraps, default_datapath_formats{}, w, x, out, mult_alg);
    return cmplx_mul_with<default_arithmetic>(ev, wraps, product_formats(ibits, fbits), w, x, out, mult_alg);
}

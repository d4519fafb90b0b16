#include "fixed/multipliers.h"

#include <cmath>

#include "fixed/adders.h"
#include "fixed/datapath_state.h"

namespace {

// Cold and out of line, as the adders' announcement.
[[gnu::cold, gnu::noinline]] void announce_multiplier(bool& flag, int ibits, int fbits)
{
    const uint32_t shift = static_cast<uint32_t>(32 - (ibits + fbits));
    *state().console << "fixed-point multiplier, shift = " << dec_mode << shift << endl;
    flag = false;
    state().pause();
}

// The product register: the low 32 bits of a * b, shifted right by `scale`
// bits, then cut to W bits. A result that differs from the exact scaled
// product is a wrap.
inline int32_t scaled_product(int32_t a, int32_t b, int scale, int bits)
{
    const int64_t exact = int64_t{a} * b;
    const int32_t r = wrap_to(shift_right(low32(exact), scale), bits);
    if (r != shift_right(exact, scale)) [[unlikely]]
        note_wrap(wrap_site::multiplier);
    return r;
}

}  // namespace

int32_t fixed_mul(int32_t a, int32_t b, int ibits, int fbits)
{
    if (state().announce_mul) [[unlikely]]
        announce_multiplier(state().announce_mul, ibits, fbits);
    return scaled_product(a, b, fbits, ibits + fbits);
}

int32_t fixed_mul_x2(int32_t a, int32_t b, int ibits, int fbits)
{
    if (state().announce_mul_x2) [[unlikely]]
        announce_multiplier(state().announce_mul_x2, ibits, fbits);
    return scaled_product(a, b, fbits - 1, ibits + fbits);
}

void real_mul_x2(real_pair a, real_pair b, real_pair& out, int ibits, int fbits)
{
    out.r = static_cast<float>(double{a.r} * b.r * 2.0);
    out.rx = fixed_mul_x2(a.rx, b.rx, ibits, fbits);
}

void cmplx_mul(cmplx w, cmplx x, cmplx& out, int ibits, int fbits, int mult_alg)
{
    datapath_state& s = state();
    if (mult_alg != 0 && mult_alg != 1) {
        *s.console << "cmplx_mul(): unrecognized multiplication algorithm" << endl;
        if (s.exit_on_fatal)
            fatal_exit(1);
        s.bad_selector = true;
        return;
    }
    if (s.announce_alg) {
        s.announce_alg = false;
        *s.console << (mult_alg == 0 ? "using 3-multiply 5-add algorithm for all complex products"
                                     : "using 4-multiply 2-add algorithm for all complex products")
                   << endl;
    }
    if (mult_alg == 0)
        cmplx_mul_3(w, x, out, ibits, fbits);
    else
        cmplx_mul_4(w, x, out, ibits, fbits);
}

void cmplx_mul_3(cmplx w, cmplx x, cmplx& out, int, int)
{
    // The pre- and post-adders are 17-bit (2, 15) adders, the multipliers
    // 16-bit (1, 15) doubling multipliers, whatever format the caller names.
    if (w.i == 1.0 || std::isnan(w.i)) {
        *state().console << "*****************trap in cmplx_mul_3" << endl;
        state().pause();
    }
    const real_pair wr = real_part(w), wi = imag_part(w);
    const real_pair xr = real_part(x), xi = imag_part(x);
    real_pair d1, p1, d2, p2, re, d3, p3, im;

    real_sub(xr, xi, d1, 2, 15);  // Q2.15, 17 bits
    real_halve(d1);               // back to the 16-bit multiplier input
    real_mul_x2(d1, wi, p1, 1, 15);  // wi (xr - xi), Q1.15
    real_sub(wr, wi, d2, 2, 15);
    real_halve(d2);
    real_mul_x2(xr, d2, p2, 1, 15);  // xr (wr - wi)
    real_add(p1, p2, re, 2, 15);     // wr xr - wi xi, Q2.15
    real_add(wr, wi, d3, 2, 15);
    real_halve(d3);
    real_mul_x2(xi, d3, p3, 1, 15);  // xi (wr + wi)
    real_add(p1, p3, im, 2, 15);     // wi xr + wr xi

    out.r = re.r;
    out.rx = re.rx;
    out.i = im.r;
    out.ix = im.rx;
}

void cmplx_mul_4(cmplx w, cmplx x, cmplx& out, int ibits, int fbits)
{
    out.r = static_cast<float>(double{w.r} * x.r - double{w.i} * x.i);
    const int32_t rr = fixed_mul(w.rx, x.rx, ibits, fbits);
    const int32_t ii = fixed_mul(w.ix, x.ix, ibits, fbits);
    out.rx = low32(int64_t{rr} - ii);  // two 16-bit products: up to 17 bits, not cut
    out.i = static_cast<float>(double{w.i} * x.r + double{w.r} * x.i);
    const int32_t ir = fixed_mul(w.ix, x.rx, ibits, fbits);
    const int32_t ri = fixed_mul(w.rx, x.ix, ibits, fbits);
    out.ix = low32(int64_t{ir} + ri);

    if (!(out.r >= -1.0 && out.r < 1.0)) {
        *state().console << "trap in cmplx_mul_4(): real part of product = " << out.r << endl;
        state().pause();
    }
    if (!(out.i >= -1.0 && out.i < 1.0)) {
        *state().console << "trap in cmplx_mul_4(): imag. part of product = " << out.i << endl;
        state().pause();
    }
}

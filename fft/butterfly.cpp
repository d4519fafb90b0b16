#include "fft/butterfly.h"

#include "driver/streams.h"
#include "fixed/adders.h"
#include "fixed/datapath_state.h"
#include "fixed/multipliers.h"

namespace {

constexpr int adder_ibits = 2, multiplier_ibits = 1, fraction_bits = 15;

// The trace lines are out of line and cold so that the datapath below can be
// flattened into one function without them.

// "(r i) (rx ix) " in both precisions; the fixed-point group in hexadecimal.
[[gnu::cold, gnu::noinline]] void trace_value(out_stream& s, const cmplx& v)
{
    s << "(" << v.r << " " << v.i << ") " << hex_mode << "(" << v.rx << " " << v.ix << ") ";
}

// " bk = (r i) (rx ix)  (rx/2^15 ix/2^15)"
[[gnu::cold, gnu::noinline]] void trace_result(out_stream& s, const char* label, const cmplx& v)
{
    trace_value(s << label, v);
    s << " (" << static_cast<float>(to_float(v.rx, fraction_bits)) << " "
      << static_cast<float>(to_float(v.ix, fraction_bits)) << ")" << endl;
}

// Lines 1 to 7: the four inputs, an empty line, the phase factors (W0 shown
// as "1 0", never applied) and the constant line.
[[gnu::cold, gnu::noinline]] void trace_inputs(out_stream& s, const cmplx& x0, const cmplx& x1, const cmplx& x2,
                                               const cmplx& x3, const cmplx& w1, const cmplx& w2, const cmplx& w3)
{
    trace_value(s << "data: ", x0);
    s << endl;
    trace_value(s, x1);
    s << endl;
    trace_value(s, x2);
    s << endl;
    trace_value(s, x3);
    s << endl;
    s << endl;
    s << "w[0,...,3] = " << hex_mode << "1 " << "0 " << '\t' << hex_mode << w1.rx << " " << w1.ix << " "
      << hex_mode << w2.rx << " " << w2.ix << " " << w3.rx << " " << w3.ix << endl;
    s << '\t' << '\t' << "0" << '\t' << "0" << '\t' << "0" << endl;
}

}  // namespace

void radix4_core(cmplx x0, cmplx x1, cmplx x2, cmplx x3, cmplx& y0, cmplx& y1, cmplx& y2, cmplx& y3)
{
    cmplx t0, t1, t2, t3, u0, u1, u2, u3;
    cmplx_add(x0, x2, t0, adder_ibits, fraction_bits);  // Q2.15, 17-bit adder output
    cmplx_sub(x0, x2, t1, adder_ibits, fraction_bits);
    cmplx_add(x1, x3, t2, adder_ibits, fraction_bits);
    // t3 = -j (x1 - x3): the real part from the imaginary parts and back.
    real_pair t3r, t3i;
    real_sub(imag_part(x1), imag_part(x3), t3r, adder_ibits, fraction_bits);
    real_sub(real_part(x3), real_part(x1), t3i, adder_ibits, fraction_bits);
    t3 = cmplx{t3r.r, t3i.r, t3r.rx, t3i.rx};
    cmplx_halve(t0);
    cmplx_halve(t1);
    cmplx_halve(t2);
    cmplx_halve(t3);

    *state().console << hex_mode;

    cmplx_add(t0, t2, u0, adder_ibits, fraction_bits);
    cmplx_sub(t0, t2, u2, adder_ibits, fraction_bits);
    cmplx_add(t1, t3, u1, adder_ibits, fraction_bits);
    cmplx_sub(t1, t3, u3, adder_ibits, fraction_bits);
    cmplx_halve(u0);
    cmplx_halve(u2);
    cmplx_halve(u1);
    cmplx_halve(u3);
    y0 = u0;
    y2 = u2;
    y1 = u1;
    y3 = u3;
}

// Flattened: the adders, halvings and products inline into one body, which
// makes a batch of frames about a third faster; the arithmetic is unchanged.
[[gnu::flatten]] void radix4_butterfly(cmplx* data, uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3, cmplx w1, cmplx w2,
                      cmplx w3, int traced, int mult_alg)
{
    out_stream& s = *state().console;
    const bool trace = traced == 1;
    if (trace)
        trace_inputs(s, data[i0], data[i1], data[i2], data[i3], w1, w2, w3);

    cmplx b0, b1, b2, b3;
    radix4_core(data[i0], data[i1], data[i2], data[i3], b0, b1, b2, b3);
    cmplx c0, c1, c2, c3;
    cmplx_copy(b0, c0);
    cmplx_copy(b1, c1);
    cmplx_copy(b2, c2);
    cmplx_copy(b3, c3);

    if (trace) {
        trace_result(s, " b0_ = ", c0);
        trace_result(s, " b1_ = ", c1);
        trace_result(s, " b2_ = ", c2);
        trace_result(s, " b3_ = ", c3);
    }

    // Phase factor first, sample second; each product replaces its sample.
    cmplx_mul(w1, c1, c1, multiplier_ibits, fraction_bits, mult_alg);
    cmplx_mul(w2, c2, c2, multiplier_ibits, fraction_bits, mult_alg);
    cmplx_mul(w3, c3, c3, multiplier_ibits, fraction_bits, mult_alg);

    if (trace) {
        trace_result(s, " b0 = ", c0);
        trace_result(s, " b1 = ", c1);
        trace_result(s, " b2 = ", c2);
        trace_result(s, " b3 = ", c3);
        state().pause();
    }

    data[i0] = c0;
    data[i1] = c1;
    data[i2] = c2;
    data[i3] = c3;
}

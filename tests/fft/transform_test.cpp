#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fft/transform.h"
#include "fixed/datapath_state.h"
#include "phase/phase_table.h"

namespace {

constexpr double lsb = 1.0 / 32768.0;
constexpr double two_pi = 6.283185307179586476925;

using frame = std::array<cmplx, 16>;

struct table16 {
    cmplx w[16];
    table16()
    {
        fill_phase_table(16, w, 1, 15);
        apply_unity_correction(w);
    }
};

// Samples as the input reader stores them: the float as read, its image
// quantised with 15 fraction bits.
frame samples(const std::array<double, 32>& re_im)
{
    frame d{};
    for (int n = 0; n < 16; ++n) {
        d[n].r = static_cast<float>(re_im[2 * n]);
        d[n].i = static_cast<float>(re_im[2 * n + 1]);
        d[n].rx = to_fixed_input(d[n].r, 15);
        d[n].ix = to_fixed_input(d[n].i, 15);
    }
    return d;
}

bool same(const cmplx& a, const cmplx& b) { return a.r == b.r && a.i == b.i && a.rx == b.rx && a.ix == b.ix; }

TEST(run_ranks, buffers_hold_inputs_then_rank0_results_and_the_phase_factors)
{
    datapath_state s = silent_datapath_state();
    datapath_scope scope(s);
    const table16 t;

    // A ramp: every sample distinct, so the order of the records shows.
    std::array<double, 32> ramp{};
    for (int n = 0; n < 16; ++n) {
        ramp[2 * n] = n / 32.0;
        ramp[2 * n + 1] = -n / 64.0;
    }
    const frame in = samples(ramp);
    frame d = in;
    std::array<cmplx, 32> trace{}, phase{};
    run_ranks(16, t.w, d.data(), 0, 0, 0, 0, trace.data(), phase.data());
    const int input_order[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int j = 0; j < 16; ++j)
        EXPECT_TRUE(same(trace[j], in[input_order[j]])) << j;

    // Phase factors: W^0 first in every butterfly, then W^k, W^2k, W^3k for
    // rank-0 butterfly k; rank 1 uses W^0 only.
    const int exponents[16] = {0, 0, 0, 0, 0, 1, 2, 3, 0, 2, 4, 6, 0, 3, 6, 9};
    for (int j = 0; j < 32; ++j)
        EXPECT_TRUE(same(phase[j], t.w[j < 16 ? exponents[j] : 0])) << j;

    // A constant c: rank 0 leaves c at places 0..3 (each butterfly's output 0)
    // and zero elsewhere, which is what rank 1 reads in place order.
    std::array<double, 32> constant{};
    for (int n = 0; n < 16; ++n) {
        constant[2 * n] = 0.375;
        constant[2 * n + 1] = -0.125;
    }
    d = samples(constant);
    run_ranks(16, t.w, d.data(), 0, 0, 0, 0, trace.data(), phase.data());
    for (int j = 16; j < 32; ++j) {
        const bool c = j < 20;
        EXPECT_EQ(trace[j].rx, c ? 12288 : 0) << j;
        EXPECT_EQ(trace[j].ix, c ? -4096 : 0) << j;
        EXPECT_EQ(trace[j].r, c ? 0.375f : 0.0f) << j;
        EXPECT_EQ(trace[j].i, c ? -0.125f : 0.0f) << j;
    }
    // ... and the transform passes it exactly to place 0, before the
    // reordering as after it.
    EXPECT_TRUE(same(d[0], cmplx{0.375f, -0.125f, 12288, -4096}));
    for (int k = 1; k < 16; ++k) {
        EXPECT_EQ(d[k].rx, 0) << k;
        EXPECT_EQ(d[k].ix, 0) << k;
        EXPECT_EQ(d[k].r, 0.0f) << k;
        EXPECT_EQ(d[k].i, 0.0f) << k;
    }
}

// ---- The spectrum against mathematics ------------------------------------

struct spectrum_case {
    std::string name;
    std::array<double, 32> x;  // re, im of samples 0..15
    bool wraps;                // the datapath is known to leave its linear range
};

std::array<double, 32> impulse(int at, double re, double im)
{
    std::array<double, 32> x{};
    x[2 * at] = re;
    x[2 * at + 1] = im;
    return x;
}

std::array<double, 32> tone(int bin, double amplitude, double phase)
{
    std::array<double, 32> x{};
    for (int n = 0; n < 16; ++n) {
        const double a = two_pi * ((bin * n) % 16) / 16 + phase;
        x[2 * n] = amplitude * std::cos(a);
        x[2 * n + 1] = amplitude * std::sin(a);
    }
    return x;
}

// Uniform in -0.9 .. 0.9 from a fixed 64-bit generator, the same on every
// platform.
std::array<double, 32> seeded(uint64_t seed)
{
    std::array<double, 32> x{};
    uint64_t z = seed;
    for (double& v : x) {
        z += 0x9e3779b97f4a7c15u;
        uint64_t m = z;
        m = (m ^ (m >> 30)) * 0xbf58476d1ce4e5b9u;
        m = (m ^ (m >> 27)) * 0x94d049bb133111ebu;
        m ^= m >> 31;
        v = -0.9 + 1.8 * static_cast<double>(m >> 11) * 0x1p-53;
    }
    return x;
}

std::vector<spectrum_case> spectrum_cases()
{
    std::vector<spectrum_case> c;
    for (int at : {0, 1, 6, 11, 15})
        c.push_back({"impulse at " + std::to_string(at), impulse(at, 0.9, -0.45), false});
    c.push_back({"impulse of -1 at 3", impulse(3, -1.0, 0.0), false});
    std::array<double, 32> constant{};
    for (int n = 0; n < 16; ++n) {
        constant[2 * n] = 0.6;
        constant[2 * n + 1] = -0.3;
    }
    c.push_back({"constant", constant, false});
    for (int bin : {0, 1, 2, 5, 8, 13, 15})
        c.push_back({"tone at bin " + std::to_string(bin), tone(bin, 0.7, 0.3), false});
    for (uint64_t seed : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u})
        c.push_back({"seed " + std::to_string(seed), seeded(seed), false});
    // About one random frame in forty leaves the linear range; seed 5 does.
    c.push_back({"seed 5", seeded(5), true});
    // A tone of 0.9 at bin 1 reaches butterfly 1 as 0.9 e^{j pi/8}, real part
    // 0.83; times wr - wi = 1.307 for W^1 that product needs more than 16 bits.
    c.push_back({"tone of 0.9 at bin 1", tone(1, 0.9, 0.0), true});
    return c;
}

TEST(transform_frame, spectrum_agrees_with_a_direct_dft)
{
    const table16 t;
    for (const spectrum_case& c : spectrum_cases()) {
        SCOPED_TRACE(c.name);
        datapath_state s = silent_datapath_state();
        datapath_scope scope(s);
        const frame in = samples(c.x);
        frame d = in;
        transform_frame(t.w, d.data(), 0);

        EXPECT_EQ(s.multiplier_wraps > 0, c.wraps);
        // Samples inside 16 bits never wrap an adder; a wrapped product
        // (17 bits wide in the data vector) can.
        if (!c.wraps) {
            EXPECT_EQ(s.adder_wraps, 0u);
        }
        double sum_abs = 0;
        for (const cmplx& v : in)
            sum_abs += std::hypot(v.r, v.i);
        for (int k = 0; k < 16; ++k) {
            // X[k] = sum x[n] e^{-j 2 pi k n / 16}, in double, of the float
            // inputs and of the quantised integers.
            double fr = 0, fi = 0, qr = 0, qi = 0;
            for (int n = 0; n < 16; ++n) {
                const double a = two_pi * ((k * n) % 16) / 16;
                const double co = std::cos(a), si = std::sin(a);
                fr += in[n].r * co + in[n].i * si;
                fi += in[n].i * co - in[n].r * si;
                qr += in[n].rx * co + in[n].ix * si;
                qi += in[n].ix * co - in[n].rx * si;
            }
            // Float path: scaled to 16 times the output, every value on the
            // way is a partial DFT no larger than sum|x|, so each single-
            // precision rounding (2^-24 relative, the twiddles' own included)
            // adds at most 2^-24 sum|x|. A path from the inputs to an output
            // passes about a dozen of them (two per core stage, up to seven
            // in a product), so 16 * 2^-24 * sum|x| bounds the error. Wraps
            // do not touch the float image.
            const double float_bound = 16 * 0x1p-24 * sum_abs;
            EXPECT_NEAR(16.0 * d[k].r, fr, float_bound) << "bin " << k;
            EXPECT_NEAR(16.0 * d[k].i, fi, float_bound) << "bin " << k;

            // Fixed path, in units of 2^-15, per real part, against the exact
            // DFT/16 of the quantised input. A core output part is the mean
            // of four input parts, so it is at most 0.9 (in units of 1.0)
            // here: every input part is within 0.9, or is the lone -1.0.
            //  rank-0 core: each halving truncates by 0 or 1/2 and the second
            //    stage halves the first one's error: every core output part
            //    is off by -1 .. +1/4, so by at most 1.
            //  rank-0 product c * w through the 3-multiply datapath:
            //    that core error times the exact twiddle:   |cos| + |sin| <= 1.415
            //    the twiddle quantised to 1/2 LSB per part:  (|cr| + |ci|) / 2^16 <= 0.9
            //    the halved pre-additions (1/2 each, doubled by the product)
            //    and the truncated products (< 1 each):
            //      1/2 * 2|wi| / 2^15 + 1 + 1/2 * 2|cr| / 2^15 + 1 < 1 + 1 + 0.9 + 1 = 3.9
            //  rank 1: the core averages the errors it receives (no growth)
            //    and adds its own 1; W^0's 32768 multiplies exactly; the
            //    reordering only moves records.
            // Total: 1.415 + 0.9 + 3.9 + 1 < 7.3 LSB. (Seen: 3 at most, the
            // truncations all pull the same way.)
            if (!c.wraps) {
                EXPECT_LE(std::fabs(d[k].rx - qr / 16), 7.3) << "bin " << k;
                EXPECT_LE(std::fabs(d[k].ix - qi / 16), 7.3) << "bin " << k;
            }
        }
    }
}

TEST(transform_frame, a_wrapped_product_shown_bit_for_bit)
{
    // x[1] = 0.8, x[5] = 0.8j, x[9] = -0.8, x[13] = -0.8j: butterfly 1 sees
    // a, ja, -a, -ja (a = 26214) and its core puts all of it into output 1:
    // y1 = (a - j ja + a + j(-ja))/4 = a, exactly (26214, 0).
    // y1 times W^1 = (30274, -12540) in the 3-multiply datapath:
    //   d1 = (26214 - 0) >> 1 = 13107,  p1 = (13107 * -12540) >> 14 = -10032
    //   d2 = (30274 + 12540) >> 1 = 21407,
    //   p2 = (26214 * 21407) >> 14 = 561163098 >> 14 = 34250, past the
    //        16-bit register: 34250 - 65536 = -31286
    //   re = p1 + p2 = -41318   (24218 without the wrap, 2^16 away)
    //   d3 = (30274 - 12540) >> 1 = 8867, p3 = (0 * 8867) >> 14 = 0
    //   im = p1 + p3 = -10032
    // Rank 1, butterfly 5 (places 4..7), sees only (-41318, -10032) as x1:
    //   t2 = x1 >> 1 = (-20659, -5016), t3 = -j x1 >> 1 = (-5016, 20659)
    //   u0 = t2 >> 1 = (-10330, -2508)   u1 = t3 >> 1 = (-2508, 10329)
    //   u2 = -t2 >> 1 = (10329, 2508)    u3 = -t3 >> 1 = (2508, -10330)
    // and places 4..7 are bins 1, 5, 9 and 13. Exactly, bin 1 is
    // a/4 W^1 = (6054.6, -2507.9): the wrap moved its real part by 2^16/4.
    datapath_state s = silent_datapath_state();
    datapath_scope scope(s);
    const table16 t;
    std::array<double, 32> x{};
    x[2 * 1] = 0.8;
    x[2 * 5 + 1] = 0.8;
    x[2 * 9] = -0.8;
    x[2 * 13 + 1] = -0.8;
    frame d = samples(x);
    ASSERT_EQ(d[1].rx, 26214);
    transform_frame(t.w, d.data(), 0);

    EXPECT_EQ(s.multiplier_wraps, 1u);
    EXPECT_EQ(s.multiplier_wrap_butterflies, uint64_t{1} << 1);
    EXPECT_EQ(s.adder_wraps, 0u);
    const std::array<std::array<int32_t, 2>, 16> expected = {{
        {0, 0}, {-10330, -2508}, {0, 0}, {0, 0},
        {0, 0}, {-2508, 10329}, {0, 0}, {0, 0},
        {0, 0}, {10329, 2508}, {0, 0}, {0, 0},
        {0, 0}, {2508, -10330}, {0, 0}, {0, 0},
    }};
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(d[k].rx, expected[k][0]) << "bin " << k;
        EXPECT_EQ(d[k].ix, expected[k][1]) << "bin " << k;
    }
}

}  // namespace

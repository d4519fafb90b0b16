#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "fft/frame.h"
#include "fft/plan.h"

namespace {

using exact = std::complex<long double>;
const long double two_pi = 6.283185307179586476925286766559L;

// Samples as the input reader stores them: the float as read, its image
// quantised with 15 fraction bits.
std::vector<cmplx> samples(const std::vector<std::complex<double>>& x)
{
    std::vector<cmplx> d(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
        d[n].r = static_cast<float>(x[n].real());
        d[n].i = static_cast<float>(x[n].imag());
        d[n].rx = to_fixed_input(d[n].r, 15);
        d[n].ix = to_fixed_input(d[n].i, 15);
    }
    return d;
}

// X[k] = sum x[n] e^{-j 2 pi k n / N} / N, summed directly in long double from
// cosl and sinl of the reduced angle, of the float images (fixed = false) or
// of the integer images (fixed = true, in units of 2^-15).
std::vector<exact> direct_dft(const std::vector<cmplx>& x, bool fixed)
{
    const std::size_t n = x.size();
    std::vector<exact> w(n);
    for (std::size_t k = 0; k < n; ++k)
        w[k] = std::polar(1.0L, -two_pi * static_cast<long double>(k) / static_cast<long double>(n));
    std::vector<exact> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        exact sum = 0;
        for (std::size_t m = 0; m < n; ++m) {
            const exact v = fixed ? exact(x[m].rx, x[m].ix) : exact(x[m].r, x[m].i);
            sum += v * w[(k * m) % n];
        }
        out[k] = sum / static_cast<long double>(n);
    }
    return out;
}

// Uniform in -a .. a from a fixed 64-bit generator, the same on every platform.
std::vector<std::complex<double>> seeded(uint64_t seed, uint32_t n, double a)
{
    std::vector<std::complex<double>> x(n);
    uint64_t z = seed;
    auto draw = [&] {
        z += 0x9e3779b97f4a7c15u;
        uint64_t m = z;
        m = (m ^ (m >> 30)) * 0xbf58476d1ce4e5b9u;
        m = (m ^ (m >> 27)) * 0x94d049bb133111ebu;
        m ^= m >> 31;
        return -a + 2 * a * static_cast<double>(m >> 11) * 0x1p-53;
    };
    for (auto& v : x) {
        const double re = draw();
        v = {re, draw()};
    }
    return x;
}

std::vector<std::complex<double>> tone(uint32_t n, uint32_t bin, double a, double phase)
{
    std::vector<std::complex<double>> x(n);
    for (uint32_t m = 0; m < n; ++m)
        x[m] = std::polar(a, 6.283185307179586 * static_cast<double>((uint64_t{bin} * m) % n) / n + phase);
    return x;
}

struct spectrum_case {
    std::string name;
    std::vector<std::complex<double>> x;
};

// Every part within 0.45 of full scale (the lone -1.0 of the impulse aside,
// which reaches no product above a quarter). Then no register wraps: a core
// output is the mean of four rotated inputs, so |c| <= 0.45 sqrt 2 = 0.64
// in every rank, and the 16-bit products (xr - xi) wi, xr (wr - wi) and
// xi (wr + wi) stay below sqrt 2 |c| = 0.9 of full scale.
std::vector<spectrum_case> spectrum_cases(uint32_t n)
{
    std::vector<spectrum_case> c;
    for (uint32_t at : {0u, 1u, n / 3, n - 1}) {
        std::vector<std::complex<double>> x(n);
        x[at] = {0.45, -0.3};
        c.push_back({"impulse at " + std::to_string(at), x});
    }
    std::vector<std::complex<double>> minus_one(n);
    minus_one[n / 2 + 3] = {-1.0, 0.0};
    c.push_back({"impulse of -1", minus_one});
    c.push_back({"constant", std::vector<std::complex<double>>(n, {0.4, -0.2})});
    for (uint32_t bin : {0u, 1u, n / 4 + 1, n / 2, n - 1})
        c.push_back({"tone at bin " + std::to_string(bin), tone(n, bin, 0.45, 0.3)});
    for (uint64_t seed : {1u, 2u, 3u})
        c.push_back({"seed " + std::to_string(seed), seeded(seed, n, 0.45)});
    return c;
}

// Error bounds, per bin, as magnitudes of the complex error, for R = log4 N
// ranks. X is the largest input magnitude (the float images, or the integer
// images in LSB units); every value on the way is a mean of rotated inputs,
// so no part of one exceeds X in magnitude.
//
// Float image, against the DFT of the float inputs. Each stored result
// rounds once, relatively by at most u = 2^-24 (the double-precision
// expression is exact or rounds far below that); halvings are exact.
//  - a core output part: two adder levels, each sum at most 2X, each halved:
//    u X + u X, so 2 sqrt 2 u X for the complex value;
//  - a product, part by part: the three pre-additions, the twiddles' own
//    rounding and the three products each bring at most 3 u sqrt 2 X into
//    the two products a part adds, and the post-addition u X: 9.5 u X, so
//    13.4 u X for the complex value;
//  - the last rank multiplies by the float W^0 = (1, -0), exactly.
// Errors of earlier ranks pass a core (a mean) or a product (|w| = 1) without
// growing: ((R - 1) (2.83 + 13.4) + 2.83) u X.
double float_bound(uint32_t ranks, double x) { return ((ranks - 1) * 16.3 + 2.9) * 0x1p-24 * x; }

// Fixed-point image, in LSB units (2^-15), against the exact DFT / N of the
// integer inputs: every step the hardware truncates, worked through.
//  - core: each halving truncates by 0 or 1/2 and the second stage halves the
//    first one's error, so a part is off by -1 .. +1/4: sqrt 2 for the value;
//  - 3-multiply product of c and the quantised twiddle wq: the halved
//    pre-addition (xr - xi) loses up to 1/2, doubled by the x2 multiplier
//    times |wi| <= 1, and the product truncates (< 1): 2; (wr - wi) loses 1/2
//    of a twiddle LSB, times 2 |xr| / 2^15, and its product truncates:
//    1 + X / 2^15; a part adds two products: 3 + X / 2^15, so
//    sqrt 2 (3 + X / 2^15) for the value;
//  - the twiddle itself: each part rounded once from the float, which is
//    within 2^-25 of the cosine: 0.501 LSB a part, |c| 0.709 / 2^15 for the
//    product (W^0 is exact, and +1.0, the one part held as 32767, is the
//    imaginary part of W^(3N/4), which no butterfly uses);
//  - the last rank multiplies by W^0 = (32768, 0): exactly.
// Earlier errors pass a core unchanged and a product times |wq| <= 1.00003:
// (R - 1) (4 sqrt 2 + (sqrt 2 + 0.709) X / 2^15) + sqrt 2, with 0.1 % for
// the growth through |wq|.
double fixed_bound(uint32_t ranks, double x)
{
    return 1.001 * ((ranks - 1) * (4 * std::sqrt(2.0) + (std::sqrt(2.0) + 0.709) * x / 32768) + std::sqrt(2.0));
}

TEST(transform_frame, spectrum_agrees_with_a_direct_dft_at_16_64_256_and_1024_points)
{
    for (uint32_t n : {16u, 64u, 256u, 1024u}) {
        fft_plan plan;
        ASSERT_FALSE(build_plan(datapath_config{n}, plan));
        double worst_fixed = 0, worst_float = 0;
        for (const spectrum_case& c : spectrum_cases(n)) {
            SCOPED_TRACE(testing::Message() << n << " points, " << c.name);
            const std::vector<cmplx> in = samples(c.x);
            std::vector<cmplx> d = in;
            wrap_tally wraps;
            ASSERT_EQ(transform_frame(plan, d.data(), wraps), datapath_status::ok);
            EXPECT_FALSE(has_wraps(wraps));

            double x_float = 0, x_fixed = 0;
            for (const cmplx& v : in) {
                x_float = std::max(x_float, std::hypot(double{v.r}, double{v.i}));
                x_fixed = std::max(x_fixed, std::hypot(double(v.rx), double(v.ix)));
            }
            const std::vector<exact> want_float = direct_dft(in, false), want_fixed = direct_dft(in, true);
            for (uint32_t k = 0; k < n; ++k) {
                const double e_float = static_cast<double>(std::abs(exact(d[k].r, d[k].i) - want_float[k]));
                const double e_fixed = static_cast<double>(std::abs(exact(d[k].rx, d[k].ix) - want_fixed[k]));
                EXPECT_LE(e_float, float_bound(plan.ranks, x_float)) << "bin " << k;
                EXPECT_LE(e_fixed, fixed_bound(plan.ranks, x_fixed)) << "bin " << k;
                worst_float = std::max(worst_float, e_float / (0x1p-24 * x_float));
                worst_fixed = std::max(worst_fixed, e_fixed);
            }
        }
        // The bounds hold with room: the truncations all pull one way, but
        // rarely all at their limit.
        RecordProperty("worst_fixed_lsb_" + std::to_string(n), std::to_string(worst_fixed));
        RecordProperty("worst_float_u_" + std::to_string(n), std::to_string(worst_float));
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
    fft_plan plan;
    ASSERT_FALSE(build_plan(datapath_config{16}, plan));
    std::vector<std::complex<double>> x(16);
    x[1] = {0.8, 0};
    x[5] = {0, 0.8};
    x[9] = {-0.8, 0};
    x[13] = {0, -0.8};
    std::vector<cmplx> d = samples(x);
    ASSERT_EQ(d[1].rx, 26214);
    wrap_tally wraps;
    std::vector<wrap_tally> per_butterfly(plan.butterflies);
    transform_frame(plan, d.data(), wraps, per_butterfly.data());

    EXPECT_EQ(wraps.multiplier, 1u);
    EXPECT_EQ(wraps.adder, 0u);
    for (uint32_t b = 0; b < plan.butterflies; ++b)
        EXPECT_EQ(per_butterfly[b].multiplier, b == 1 ? 1u : 0u) << b;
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

TEST(transform_frame, wraps_are_recorded_for_every_butterfly_of_a_long_frame)
{
    // At 1024 points rank 0 has 256 butterflies; butterfly b takes samples b,
    // b + 256, b + 512 and b + 768. Samples b and b + 512 of 65535 / 2^15
    // (beyond full scale, as 17-bit input words may be) overflow its first
    // 17-bit adder, x0 + x2 = 131070, in both parts. A 64-bit mask of
    // butterflies would have lost every one from 64 on.
    fft_plan plan;
    ASSERT_FALSE(build_plan(datapath_config{1024}, plan));
    for (uint32_t b : {3u, 100u, 255u}) {
        SCOPED_TRACE(b);
        std::vector<cmplx> d(1024, cmplx{0, 0, 0, 0});
        d[b] = d[b + 512] = cmplx{1.99997f, 1.99997f, 65535, 65535};
        wrap_tally wraps;
        std::vector<wrap_tally> per_butterfly(plan.butterflies);
        transform_frame(plan, d.data(), wraps, per_butterfly.data());
        for (uint32_t k = 0; k < 256; ++k)
            EXPECT_EQ(per_butterfly[k].adder, k == b ? 2u : 0u) << "rank-0 butterfly " << k;
        uint32_t adder = 0, multiplier = 0;
        for (const wrap_tally& t : per_butterfly) {
            adder += t.adder;
            multiplier += t.multiplier;
        }
        EXPECT_EQ(wraps.adder, adder);
        EXPECT_EQ(wraps.multiplier, multiplier);
    }
}

TEST(transform_frame, one_plan_serves_threads_at_once)
{
    fft_plan plan;
    ASSERT_FALSE(build_plan(datapath_config{256}, plan));
    const std::vector<cmplx> in = samples(seeded(9, 256, 0.45));
    std::vector<cmplx> alone = in;
    wrap_tally w;
    transform_frame(plan, alone.data(), w);
    std::vector<std::vector<cmplx>> results(4, in);
    {
        std::vector<std::jthread> threads;
        for (auto& r : results)
            threads.emplace_back([&plan, &r] {
                for (int rep = 0; rep < 50; ++rep) {
                    std::vector<cmplx> d = r;
                    wrap_tally t;
                    transform_frame(plan, d.data(), t);
                    if (rep == 49)
                        r = d;
                }
            });
    }
    for (const auto& r : results)
        for (int k = 0; k < 256; ++k)
            EXPECT_EQ(r[k].rx, alone[k].rx) << k;
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <numbers>
#include <vector>

#include "analysis/reference.h"
#include "frames.h"

namespace {

using cl = std::complex<long double>;

// W_N^m from the library's own cosine, as a check on the reference's
// quadrant tables.
cl twiddle(int64_t m, uint32_t n)
{
    const long double a = -2 * std::numbers::pi_v<long double> * static_cast<long double>(m % n) / n;
    return {std::cos(a), std::sin(a)};
}

void expect_spectrum(const exact_spectrum& got, const std::vector<cl>& want, long double tolerance)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_NEAR(static_cast<double>(got[k].real()), static_cast<double>(want[k].real()), static_cast<double>(tolerance)) << "bin " << k;
        EXPECT_NEAR(static_cast<double>(got[k].imag()), static_cast<double>(want[k].imag()), static_cast<double>(tolerance)) << "bin " << k;
    }
}

constexpr uint32_t every_n[] = {16, 64, 256, 1024, 4096};

}  // namespace

// Impulses and constants: X[k] = a W^(k n0) / N and X = c at DC only.
TEST(exact_reference, impulse_and_constant_closed_forms)
{
    struct impulse_case {
        int at;
        int32_t rx, ix;
    };
    for (const uint32_t n : every_n) {
        SCOPED_TRACE(n);
        for (const impulse_case c : {impulse_case{0, 16384, 0}, {3, -32768, 12345}, {9, 7, -1}}) {
            std::vector<cmplx> f(n, sample(0, 0));
            f[c.at] = sample(c.rx, c.ix);
            std::vector<cl> want(n);
            for (uint32_t k = 0; k < n; ++k)
                want[k] = cl(c.rx, c.ix) * twiddle(int64_t{k} * c.at, n) / static_cast<long double>(n);
            expect_spectrum(exact_reference(f.data(), n), want, 1e-12L);
        }
        std::vector<cmplx> f(n, sample(-8192, 4096));
        std::vector<cl> want(n);
        want[0] = cl(-8192, 4096);
        expect_spectrum(exact_reference(f.data(), n), want, 0);  // exact: the quarter-turn factors are exact zeros and ones
    }
}

// A complex tone A e^(j 2 pi k0 n / N) lands at bin k0 with amplitude A.
// On the quarter-turn bins the samples are exact and so is the spectrum;
// elsewhere each sample carries at most half an LSB per part of
// quantisation, which moves every bin by at most sqrt(2)/2.
TEST(exact_reference, single_tones_land_on_their_bin)
{
    constexpr long double amplitude = 16384;
    for (const uint32_t n : every_n) {
        SCOPED_TRACE(n);
        const uint32_t step = n / 16;  // 16 tones of each N, the quarter turns among them
        for (uint32_t k0 = 0; k0 < n; k0 += step) {
            std::vector<cmplx> f(n);
            for (uint32_t s = 0; s < n; ++s) {
                const cl v = amplitude * std::conj(twiddle(int64_t{k0} * s, n));
                f[s] = sample(static_cast<int32_t>(std::lround(v.real())), static_cast<int32_t>(std::lround(v.imag())));
            }
            std::vector<cl> want(n);
            want[k0] = amplitude;
            expect_spectrum(exact_reference(f.data(), n), want, k0 % (n / 4) == 0 ? 0 : 0.7072L);
        }
    }
}

namespace {

// A plain DFT in long double, term by term with the library's own cosine
// and sine of the exactly reduced angle: independent of the FFT, its
// tables and its order of operations. Its own error is below (N + 2) u
// times the sum of the magnitudes, and the tests allow for it.
std::vector<cl> direct_dft(const std::vector<cmplx>& x, int shift)
{
    const uint32_t n = static_cast<uint32_t>(x.size());
    std::vector<cl> out(n);
    for (uint32_t k = 0; k < n; ++k) {
        cl sum = 0;
        for (uint32_t s = 0; s < n; ++s)
            sum += cl(x[s].rx, x[s].ix) * twiddle(int64_t{k} * s, n);
        out[k] = sum * std::ldexp(1.0L, -shift);
    }
    return out;
}

long double direct_error(const std::vector<cmplx>& x, int shift)
{
    long double magnitudes = 0;
    for (const cmplx& v : x)
        magnitudes += std::abs(cl(v.rx, v.ix));
    return std::ldexp((x.size() + 2) * std::ldexp(1.0L, -64) * 4 * magnitudes, -shift);
}

std::vector<cmplx> random_words(uint32_t n, int bits, uint64_t seed)
{
    std::vector<cmplx> x(n);
    uint64_t g = seed * 0x9e3779b97f4a7c15u + n;
    const auto next = [&] {
        g ^= g << 13, g ^= g >> 7, g ^= g << 17;
        return static_cast<int32_t>(static_cast<int64_t>(g % (uint64_t{1} << bits)) - (int64_t{1} << (bits - 1)));
    };
    for (cmplx& v : x) {
        const int32_t re = next(), im = next();
        v = cmplx{0, 0, re, im};
    }
    return x;
}

}  // namespace

// Every power of two the model may run, against the plain DFT where it is
// cheap: 16-bit and 32-bit words, the scalings of the halving (divided by
// N), a fixed exponent and none (unscaled), forward and inverse. The
// difference stays within the two stated bounds, and the FFT's own bound is
// far below an LSB.
TEST(exact_reference, matches_the_plain_dft_within_its_bound)
{
    struct scaling_case {
        int exponent;  // -1: log2 N
        bool inverse;
    };
    for (uint32_t n = 2; n <= 1024; n *= 2)
        for (const int bits : {16, 32})
            for (const scaling_case c : {scaling_case{-1, false}, {-1, true}, {0, false}, {3, true}}) {
                SCOPED_TRACE(testing::Message() << n << " points, " << bits << "-bit words, exponent " << c.exponent
                                                << (c.inverse ? ", inverse" : ""));
                const std::vector<cmplx> x = random_words(n, bits, static_cast<uint64_t>(bits + c.exponent));
                const spectrum_scale scale{15, c.exponent, c.inverse};
                const int shift = c.exponent < 0 ? std::countr_zero(n) : c.exponent;
                std::vector<cl> want = direct_dft(x, shift);
                if (c.inverse)
                    std::reverse(want.begin() + 1, want.end());
                const long double bound = reference_error_bound(x.data(), n, scale);
                EXPECT_LT(bound, bits == 16 ? 1e-9L : 1e-3L);
                const exact_spectrum got = exact_reference(x.data(), n, scale);
                long double worst = 0;
                for (uint32_t k = 0; k < n; ++k)
                    worst = std::max({worst, std::fabs(got[k].real() - want[k].real()),
                                      std::fabs(got[k].imag() - want[k].imag())});
                EXPECT_LE(worst, bound + direct_error(x, shift));
            }
}

// Up to 2^16 points, where a plain DFT is too slow: an impulse anywhere is
// a W^(k p) / N, exactly reduced; a constant gives DC alone, exactly, and so
// does a tone at a quarter turn give its bin alone; and the sum of the
// bins' energies is the frame's energy times N / 4^shift (Parseval).
TEST(exact_reference, exact_properties_at_every_size)
{
    for (uint32_t n = 2; n <= 65536; n *= 2) {
        SCOPED_TRACE(n);
        const long double to_bins = 1.0L / n;
        std::vector<cmplx> x(n, cmplx{0, 0, 0, 0});
        const uint32_t p = (n / 2 + 1) % n;  // an odd place for all but the smallest
        x[p % n] = cmplx{0, 0, -32768, 12345};
        const exact_spectrum got = exact_reference(x.data(), n);
        const long double bound = reference_error_bound(x.data(), n);
        long double worst = 0;
        for (uint32_t k = 0; k < n; ++k)
            worst = std::max(worst, std::abs(got[k] - cl(-32768, 12345) * twiddle(int64_t{k} * (p % n), n) * to_bins));
        EXPECT_LE(worst, bound);

        std::fill(x.begin(), x.end(), cmplx{0, 0, -8192, 4096});
        const exact_spectrum dc = exact_reference(x.data(), n);
        EXPECT_EQ(dc[0], cl(-8192, 4096));
        for (uint32_t k = 1; k < n; ++k)
            ASSERT_EQ(dc[k], cl(0, 0)) << "bin " << k;

        if (n >= 4) {
            // (j)^s: the tone of bin N / 4, every sample exact
            const int32_t a = 16384;
            const int32_t tone_re[] = {a, 0, -a, 0}, tone_im[] = {0, a, 0, -a};
            for (uint32_t s = 0; s < n; ++s)
                x[s] = cmplx{0, 0, tone_re[s % 4], tone_im[s % 4]};
            const exact_spectrum tone = exact_reference(x.data(), n);
            for (uint32_t k = 0; k < n; ++k)
                ASSERT_EQ(tone[k], k == n / 4 ? cl(a, 0) : cl(0, 0)) << "bin " << k;
        }

        const std::vector<cmplx> r = random_words(n, 16, 7);
        const exact_spectrum spectrum = exact_reference(r.data(), n);
        long double in = 0, out = 0;
        for (uint32_t k = 0; k < n; ++k) {
            in += std::norm(cl(r[k].rx, r[k].ix));
            out += std::norm(spectrum[k]);
        }
        EXPECT_NEAR(static_cast<double>(out / (in * to_bins)), 1.0, 1e-15);
    }
}

// The best a datapath can do: each part rounded once to whole LSBs, halves
// away from zero, as std::round does, the sign of a zero included; just
// beside a half and beyond 2^62 too.
TEST(rounded_spectrum, halves_away_from_zero)
{
    const long double below_half = std::nextafter(0.5L, 0.0L), big = 0x1p62L + 2;  // halves still held
    struct rounding_case {
        long double value, rounded;
    };
    const rounding_case cases[] = {
        {0.5L, 1},           {-0.5L, -1},  {1.5L, 2},   {-2.5L, -3},       {2.4999L, 2},
        {below_half, 0},     {-below_half, -0.0L},      {-0.3L, -0.0L},    {0.0L, 0},
        {-0.0L, -0.0L},      {7.0L, 7},    {-1e15L - 0.5L, -1e15L - 1},    {big + 0.5L, big + 1},
        {-(0x1p62L + 0.5L), -(0x1p62L + 1)},
    };
    for (const rounding_case& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.value));
        const measured_spectrum r = rounded_spectrum({cl(c.value, -c.value)});
        EXPECT_EQ(r[0].real(), static_cast<double>(c.rounded));
        EXPECT_EQ(std::signbit(r[0].real()), std::signbit(c.rounded));
        EXPECT_EQ(r[0].imag(), static_cast<double>(-c.rounded));
        EXPECT_EQ(std::signbit(r[0].imag()), !std::signbit(c.rounded));
    }
}

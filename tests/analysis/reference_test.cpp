#include <gtest/gtest.h>

#include <numbers>

#include "analysis/reference.h"
#include "frames.h"

namespace {

using cl = std::complex<long double>;

// W^m of the 16-point transform from the library's own cosine, as a
// check on the reference's quadrant table.
cl twiddle(int m)
{
    const long double a = -2 * std::numbers::pi_v<long double> * m / 16;
    return {std::cos(a), std::sin(a)};
}

void expect_spectrum(const exact_spectrum& got, const std::array<cl, 16>& want, long double tolerance)
{
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(static_cast<double>(got[k].real()), static_cast<double>(want[k].real()), static_cast<double>(tolerance)) << "bin " << k;
        EXPECT_NEAR(static_cast<double>(got[k].imag()), static_cast<double>(want[k].imag()), static_cast<double>(tolerance)) << "bin " << k;
    }
}

}  // namespace

// Impulses and constants: X[k] = a W^(k n0) / 16 and X = c at DC only.
TEST(exact_reference, impulse_and_constant_closed_forms)
{
    struct impulse_case {
        int at;
        int32_t rx, ix;
    };
    for (const impulse_case c : {impulse_case{0, 16384, 0}, {3, -32768, 12345}, {9, 7, -1}}) {
        frame f = zero_frame();
        f[c.at] = sample(c.rx, c.ix);
        std::array<cl, 16> want;
        for (int k = 0; k < 16; ++k)
            want[k] = cl(c.rx, c.ix) * twiddle(k * c.at) / 16.0L;
        expect_spectrum(exact_reference(f.data()), want, 1e-12L);
    }
    frame f;
    f.fill(sample(-8192, 4096));
    std::array<cl, 16> want{};
    want[0] = cl(-8192, 4096);
    const exact_spectrum got = exact_reference(f.data());
    expect_spectrum(got, want, 0);  // exact: the quarter-turn factors are exact zeros and ones
}

// A complex tone A e^(j 2 pi k0 n / 16) lands at bin k0 with amplitude A.
// On the quarter-turn bins the samples are exact and so is the spectrum;
// elsewhere each sample carries at most half an LSB per part of
// quantisation, which moves every bin by at most sqrt(2)/2.
TEST(exact_reference, single_tones_land_on_their_bin)
{
    constexpr long double amplitude = 16384;
    for (int k0 = 0; k0 < 16; ++k0) {
        frame f;
        for (int n = 0; n < 16; ++n) {
            const cl v = amplitude * std::conj(twiddle(k0 * n));
            f[n] = sample(static_cast<int32_t>(std::lround(v.real())), static_cast<int32_t>(std::lround(v.imag())));
        }
        std::array<cl, 16> want{};
        want[k0] = amplitude;
        expect_spectrum(exact_reference(f.data()), want, k0 % 4 == 0 ? 0 : 0.7072L);
    }
}

#include <gtest/gtest.h>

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

#include "analysis/reference.h"

#include <cmath>
#include <numbers>

namespace {

// cos(2 pi m / 16) from the first quadrant, so that the quarter-turn values
// are exact zeros and ones rather than cosl's nearest neighbours of them.
long double cos_sixteenth(int m)
{
    constexpr long double pi = std::numbers::pi_v<long double>;
    // Computed once: every frame of a batch asks for these.
    static const long double quadrant[5] = {1.0L, std::cos(pi / 8), std::sqrt(0.5L), std::sin(pi / 8), 0.0L};
    m &= 15;
    const int r = m & 3;
    switch (m >> 2) {
    case 0: return quadrant[r];
    case 1: return -quadrant[4 - r];
    case 2: return -quadrant[r];
    default: return quadrant[4 - r];
    }
}

}  // namespace

exact_spectrum exact_reference(const cmplx* input)
{
    exact_spectrum out{};
    for (int k = 0; k < spectrum_bins; ++k) {
        // The direct sum, grouped by phase: the samples that meet W^m are
        // added first (exact integers), and W^(m+4) = -j W^m folds each
        // quarter onto the first. Only the three irrational factors W^1..W^3
        // then round, so a sum that is zero in exact arithmetic stays zero.
        // Written out in real arithmetic: the library's complex product guards
        // against infinities at a cost that a batch of a million frames feels.
        long double re[4] = {}, im[4] = {};
        for (int n = 0; n < spectrum_bins; ++n) {
            const int m = (k * n) & 15;
            const long double a = input[n].rx, b = input[n].ix;
            switch (m >> 2) {  // times (-j)^(m / 4)
            case 0: re[m & 3] += a, im[m & 3] += b; break;
            case 1: re[m & 3] += b, im[m & 3] -= a; break;
            case 2: re[m & 3] -= a, im[m & 3] -= b; break;
            default: re[m & 3] -= b, im[m & 3] += a; break;
            }
        }
        long double sum_re = 0, sum_im = 0;
        for (int m = 0; m < 4; ++m) {
            // W^m = cos(2 pi m/16) - j sin(2 pi m/16); sin(x) = cos(x - quarter turn)
            const long double c = cos_sixteenth(m), s = -cos_sixteenth(m - 4);
            sum_re += re[m] * c - im[m] * s;
            sum_im += re[m] * s + im[m] * c;
        }
        const std::complex<long double> sum(sum_re, sum_im);
        out[k] = sum / static_cast<long double>(spectrum_bins);
    }
    return out;
}

measured_spectrum fixed_spectrum(const cmplx* output)
{
    measured_spectrum out{};
    for (int k = 0; k < spectrum_bins; ++k)
        out[k] = {static_cast<double>(output[k].rx), static_cast<double>(output[k].ix)};
    return out;
}

measured_spectrum float_spectrum(const cmplx* output)
{
    measured_spectrum out{};
    for (int k = 0; k < spectrum_bins; ++k)
        out[k] = {std::ldexp(static_cast<double>(output[k].r), 15), std::ldexp(static_cast<double>(output[k].i), 15)};
    return out;
}

measured_spectrum rounded_spectrum(const exact_spectrum& exact)
{
    measured_spectrum out{};
    for (int k = 0; k < spectrum_bins; ++k)
        out[k] = {static_cast<double>(std::round(exact[k].real())), static_cast<double>(std::round(exact[k].imag()))};
    return out;
}

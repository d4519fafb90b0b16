#include "analysis/reference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// cos(2 pi j / N) for j = 0 .. N/4. The quarter points are exact ones and
// zeros and the eighth exactly sqrt(1/2), rather than cosl's nearest
// neighbours of them; past the eighth the sine of the complement, which is
// the more accurate of the two there.
std::vector<long double> quadrant_table(uint32_t n)
{
    constexpr long double pi = std::numbers::pi_v<long double>;
    const uint32_t quarter = n / 4;
    std::vector<long double> q(quarter + 1);
    for (uint32_t j = 0; j <= quarter; ++j) {
        if (j == 0)
            q[j] = 1.0L;
        else if (j == quarter)
            q[j] = 0.0L;
        else if (2 * j == quarter)
            q[j] = std::sqrt(0.5L);
        else if (2 * j < quarter)
            q[j] = std::cos(pi * (2 * j) / n);
        else
            q[j] = std::sin(pi * (2 * (quarter - j)) / n);
    }
    return q;
}

// One table for every supported N, built once: every frame of a batch asks
// for them, and frames of several threads may ask at once. Another n gets
// a table of its own in `own`.
const std::vector<long double>& quadrant_of(uint32_t n, std::vector<long double>& own)
{
    static const std::array<std::vector<long double>, 6> tables = [] {
        std::array<std::vector<long double>, 6> t;
        for (std::size_t k = 0; k < t.size(); ++k)
            t[k] = quadrant_table(min_points << (2 * k));
        return t;
    }();
    for (const std::vector<long double>& t : tables)
        if (t.size() == n / 4 + 1)
            return t;
    own = quadrant_table(n);
    return own;
}

}  // namespace

spectrum_scale scale_of(const fft_plan& plan, int frame_exponent)
{
    return {plan.formats.registers.fraction, frame_exponent, plan.config.direction == direction_mode::inverse};
}

exact_spectrum exact_reference(const cmplx* input, uint32_t n, const spectrum_scale& scale)
{
    std::vector<long double> own;
    const std::vector<long double>& cosine = quadrant_of(n, own);
    const uint32_t quarter = n / 4, mask = n - 1;
    exact_spectrum out(n);
    // at[m]: the sum of the samples that meet W^m, in exact integers.
    std::vector<int64_t> at_re(n), at_im(n);
    // The bin from those sums: W^(m + N/4) = -j W^m folds each quarter of
    // the circle onto the first, and only the irrational factors round, so
    // a sum that is zero in exact arithmetic stays zero. `from` maps m to
    // the sum of W^m: m itself, or N - m for the mirrored bin. Written out in
    // real arithmetic: the library's complex product guards against
    // infinities at a cost that a batch of a million frames feels.
    const auto bin = [&](auto from) {
        long double sum_re = 0, sum_im = 0;
        for (uint32_t m = 0; m < quarter; ++m) {
            // times 1, -j, -1 and j
            const int64_t re = at_re[from(m)] + at_im[from(m + quarter)] - at_re[from(m + 2 * quarter)] -
                               at_im[from(m + 3 * quarter)];
            const int64_t im = at_im[from(m)] - at_re[from(m + quarter)] - at_im[from(m + 2 * quarter)] +
                               at_re[from(m + 3 * quarter)];
            // W^m = cos(2 pi m / N) - j sin(2 pi m / N), the sine the cosine of the complement
            const long double c = cosine[m], sn = -cosine[quarter - m];
            const long double x = static_cast<long double>(re), y = static_cast<long double>(im);
            sum_re += x * c - y * sn;
            sum_im += x * sn + y * c;
        }
        // Divided by a power of two: exact, whichever.
        return scale.exponent < 0 ? std::complex<long double>(sum_re, sum_im) / static_cast<long double>(n)
                                  : std::complex<long double>(std::ldexp(sum_re, -scale.exponent),
                                                              std::ldexp(sum_im, -scale.exponent));
    };
    for (uint32_t k = 0; k <= n / 2; ++k) {
        std::fill(at_re.begin(), at_re.end(), 0);
        std::fill(at_im.begin(), at_im.end(), 0);
        for (uint32_t s = 0, m = 0; s < n; ++s, m = (m + k) & mask) {
            at_re[m] += input[s].rx;
            at_im[m] += input[s].ix;
        }
        out[k] = bin([](uint32_t m) { return m; });
        // Bin N - k meets W^(N - m) where bin k meets W^m: the same sums, mirrored.
        if (k != 0 && k != n / 2)
            out[n - k] = bin([mask](uint32_t m) { return (0 - m) & mask; });
    }
    // The inverse transform's bin k is the forward one's bin N - k.
    if (scale.inverse)
        std::reverse(out.begin() + 1, out.end());
    return out;
}

measured_spectrum fixed_spectrum(const cmplx* output, uint32_t n)
{
    measured_spectrum out(n);
    for (uint32_t k = 0; k < n; ++k)
        out[k] = {static_cast<double>(output[k].rx), static_cast<double>(output[k].ix)};
    return out;
}

measured_spectrum float_spectrum(const cmplx* output, uint32_t n, int fraction)
{
    measured_spectrum out(n);
    for (uint32_t k = 0; k < n; ++k)
        out[k] = {std::ldexp(static_cast<double>(output[k].r), fraction),
                  std::ldexp(static_cast<double>(output[k].i), fraction)};
    return out;
}

measured_spectrum rounded_spectrum(const exact_spectrum& exact)
{
    measured_spectrum out(exact.size());
    for (std::size_t k = 0; k < exact.size(); ++k)
        out[k] = {static_cast<double>(std::round(exact[k].real())), static_cast<double>(std::round(exact[k].imag()))};
    return out;
}

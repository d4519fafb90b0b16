#include "analysis/reference.h"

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

exact_spectrum exact_reference(const cmplx* input, uint32_t n)
{
    std::vector<long double> own;
    const std::vector<long double>& cosine = quadrant_of(n, own);
    const uint32_t quarter = n / 4, mask = n - 1;
    int quarter_bits = 0;
    while ((uint32_t{1} << quarter_bits) < quarter)
        ++quarter_bits;
    exact_spectrum out(n);
    std::vector<int64_t> acc(2 * std::size_t{quarter});  // re, im of each W^m, m < N/4
    for (uint32_t k = 0; k < n; ++k) {
        // The direct sum, grouped by phase: the samples that meet W^m are
        // added first, in exact integers, W^(m + N/4) = -j W^m folding each
        // quarter of the circle onto the first. Only the irrational factors
        // round, so a sum that is zero in exact arithmetic stays zero.
        // Written out in real arithmetic: the library's complex product
        // guards against infinities at a cost that a batch of a million
        // frames feels.
        std::fill(acc.begin(), acc.end(), 0);
        for (uint32_t s = 0, m = 0; s < n; ++s, m = (m + k) & mask) {
            // (a + jb) (-j)^q: (a, b), (b, -a), (-a, -b), (-b, a)
            const int64_t v[4] = {input[s].rx, input[s].ix, -int64_t{input[s].rx}, -int64_t{input[s].ix}};
            const uint32_t q = m >> quarter_bits, r = m & (quarter - 1);
            acc[2 * r] += v[q];
            acc[2 * r + 1] += v[(q + 1) & 3];
        }
        long double sum_re = 0, sum_im = 0;
        for (uint32_t m = 0; m < quarter; ++m) {
            // W^m = cos(2 pi m / N) - j sin(2 pi m / N), the sine the cosine of the complement
            const long double c = cosine[m], sn = -cosine[quarter - m];
            const long double x = static_cast<long double>(acc[2 * m]), y = static_cast<long double>(acc[2 * m + 1]);
            sum_re += x * c - y * sn;
            sum_im += x * sn + y * c;
        }
        const std::complex<long double> sum(sum_re, sum_im);
        out[k] = sum / static_cast<long double>(n);
    }
    return out;
}

measured_spectrum fixed_spectrum(const cmplx* output, uint32_t n)
{
    measured_spectrum out(n);
    for (uint32_t k = 0; k < n; ++k)
        out[k] = {static_cast<double>(output[k].rx), static_cast<double>(output[k].ix)};
    return out;
}

measured_spectrum float_spectrum(const cmplx* output, uint32_t n)
{
    measured_spectrum out(n);
    for (uint32_t k = 0; k < n; ++k)
        out[k] = {std::ldexp(static_cast<double>(output[k].r), 15), std::ldexp(static_cast<double>(output[k].i), 15)};
    return out;
}

measured_spectrum rounded_spectrum(const exact_spectrum& exact)
{
    measured_spectrum out(exact.size());
    for (std::size_t k = 0; k < exact.size(); ++k)
        out[k] = {static_cast<double>(std::round(exact[k].real())), static_cast<double>(std::round(exact[k].imag()))};
    return out;
}

#include "analysis/reference.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <mutex>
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

// W_n^k = cos(2 pi k / n) - j sin(2 pi k / n) for k < n / 2, every part
// read off the quadrant of n (so each is within a few units in the last
// place, or an exact 0, 1 or sqrt(1/2)), and the bit-reversed order of n.
struct fft_tables {
    std::vector<long double> re, im;
    std::vector<uint32_t> reversed;
};

fft_tables make_tables(uint32_t n)
{
    fft_tables t;
    const int bits = std::countr_zero(n);
    t.reversed.resize(n);
    for (uint32_t s = 0; s < n; ++s)
        for (int b = 0; b < bits; ++b)
            t.reversed[s] |= (s >> b & 1) << (bits - 1 - b);
    const uint32_t half = n / 2, quarter = n / 4;
    if (n < 4) {  // W^0 alone
        t.re.assign(half, 1.0L);
        t.im.assign(half, 0.0L);
        return t;
    }
    const std::vector<long double> q = quadrant_table(n);
    t.re.resize(half);
    t.im.resize(half);
    for (uint32_t k = 0; k < half; ++k) {
        // sin(2 pi k / n) is the cosine of the complement
        const bool first = k <= quarter;
        t.re[k] = first ? q[k] : -q[half - k];
        t.im[k] = -(first ? q[quarter - k] : q[k - quarter]);
    }
    return t;
}

// The tables of every power of two up to 2^16, each made the first time a
// frame of its N asks, once for all threads.
const fft_tables& tables_of(uint32_t n)
{
    constexpr int sizes = 17;
    static std::array<std::once_flag, sizes> made;
    static std::array<fft_tables, sizes> tables;
    const int b = std::countr_zero(n);
    std::call_once(made[static_cast<std::size_t>(b)], [&] { tables[static_cast<std::size_t>(b)] = make_tables(n); });
    return tables[static_cast<std::size_t>(b)];
}

}  // namespace

spectrum_scale scale_of(const fft_plan& plan, int frame_exponent)
{
    return {plan.formats.registers.fraction, frame_exponent, plan.config.direction == direction_mode::inverse};
}

// A radix-2 decimation-in-time FFT in long double over the integer words.
// Its error, in the units of the result: every bin within
//   reference_error_bound(input, n, scale)
// of the exact value (the bound of the radix-2 FFT with twiddles rounded
// once, Higham, Accuracy and Stability of Numerical Algorithms, 24.1).
// Products by W^0 and by -j are exact (a factor's zero part gives exact
// zeros), and so is every sum of the first ranks, whose integers need at
// most 48 of the format's 64 bits: a bin that meets only those factors
// (every bin of a constant, the quarter-turn bins of any frame) comes out
// exact, and a zero sum stays zero.
exact_spectrum exact_reference(const cmplx* input, uint32_t n, const spectrum_scale& scale)
{
    exact_spectrum out(n);
    if (n == 0)
        return out;
    const fft_tables& t = tables_of(n);
    thread_local std::vector<long double> re, im;
    re.resize(n);
    im.resize(n);
    for (uint32_t s = 0; s < n; ++s) {
        re[t.reversed[s]] = static_cast<long double>(input[s].rx);
        im[t.reversed[s]] = static_cast<long double>(input[s].ix);
    }
    for (uint32_t half = 1, stride = n / 2; half < n; half *= 2, stride /= 2)
        for (uint32_t start = 0; start < n; start += 2 * half)
            for (uint32_t j = 0; j < half; ++j) {
                const uint32_t a = start + j, b = a + half;
                const long double wr = t.re[j * stride], wi = t.im[j * stride];
                const long double pr = re[b] * wr - im[b] * wi, pi = re[b] * wi + im[b] * wr;
                re[b] = re[a] - pr;
                im[b] = im[a] - pi;
                re[a] += pr;
                im[a] += pi;
            }
    // Divided by a power of two: exact, whichever.
    const int shift = scale.exponent < 0 ? std::countr_zero(n) : scale.exponent;
    const long double unit = std::ldexp(1.0L, -shift);  // a product by it is exact
    for (uint32_t k = 0; k < n; ++k)
        out[k] = {re[k] * unit, im[k] * unit};
    // The inverse transform's bin k is the forward one's bin N - k.
    if (scale.inverse)
        std::reverse(out.begin() + 1, out.end());
    return out;
}

long double reference_error_bound(const cmplx* input, uint32_t n, const spectrum_scale& scale)
{
    // ||X^ - X||_2 <= log2(N) eta / (1 - log2(N) eta) ||X||_2, with
    // eta = mu + gamma_4 (sqrt 2 + mu) for a unit roundoff u = 2^-64 and
    // twiddles within mu = 3 u of their values (pi and the cosine each
    // rounded): below 8.7 u a rank, so 10 u covers the denominator up to
    // 2^16 points. ||X||_2 = sqrt(N) ||x||_2
    // (Parseval), and the largest bin's error is below the whole error's
    // norm.
    long double energy = 0;
    for (uint32_t s = 0; s < n; ++s)
        energy += static_cast<long double>(input[s].rx) * input[s].rx +
                  static_cast<long double>(input[s].ix) * input[s].ix;
    const int ranks = std::countr_zero(n);
    const int shift = scale.exponent < 0 ? ranks : scale.exponent;
    const long double u = std::ldexp(1.0L, -64);
    return std::ldexp(10 * ranks * u * std::sqrt(static_cast<long double>(n) * energy), -shift);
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

namespace {

// std::round, halves away from zero, without the library's call where the
// value is below 2^62: 2^63 added to the magnitude leaves no fraction bit
// in a long double's 64, so the sum is the integer nearest the magnitude
// (a half to the even one), and a half rounded down is put up; every other
// step is exact. (A conversion to a 64-bit integer costs more on the x87.)
long double round_half_away(long double x)
{
    const long double a = std::fabs(x);
    if (!(a < 0x1p62L))
        return std::round(x);
    constexpr long double above = 0x1p63L;
    long double r = (a + above) - above;
    if (a - r == 0.5L)
        r += 1;
    // the sign of the value, as std::round gives it to a zero
    return std::copysign(r, x);
}

}  // namespace

measured_spectrum rounded_spectrum(const exact_spectrum& exact)
{
    measured_spectrum out(exact.size());
    for (std::size_t k = 0; k < exact.size(); ++k)
        out[k] = {static_cast<double>(round_half_away(exact[k].real())),
                  static_cast<double>(round_half_away(exact[k].imag()))};
    return out;
}

#include "analysis/metrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

error_figures measure(const exact_spectrum& exact, const measured_spectrum& measured)
{
    long double signal = 0, noise = 0, cross = 0, sum_re = 0, sum_im = 0, largest = 0;
    const std::size_t bins = exact.size();
    for (std::size_t k = 0; k < bins; ++k) {
        const std::complex<long double> got(measured[k].real(), measured[k].imag());
        const std::complex<long double> e = got - exact[k];
        signal += std::norm(exact[k]);
        noise += std::norm(e);
        cross += (std::conj(exact[k]) * got).real();
        sum_re += e.real();
        sum_im += e.imag();
        // No error is NaN: the plain comparison in place of fmax's call
        largest = std::max({largest, std::fabs(e.real()), std::fabs(e.imag())});
    }
    constexpr double inf = std::numeric_limits<double>::infinity();
    error_figures f{};
    if (noise == 0)
        f.sqnr_db = inf;
    else if (signal == 0)
        f.sqnr_db = -inf;
    else
        f.sqnr_db = static_cast<double>(10 * std::log10(signal / noise));
    f.max_error_lsb = static_cast<double>(largest);
    f.bias_re = static_cast<double>(sum_re / static_cast<long double>(bins));
    f.bias_im = static_cast<double>(sum_im / static_cast<long double>(bins));
    f.gain = signal == 0 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(cross / signal);
    return f;
}

namespace {

void errors_into(bin_errors& out, const exact_spectrum& exact, const measured_spectrum& measured)
{
    out.resize(exact.size());
    for (std::size_t k = 0; k < exact.size(); ++k)
        out[k] = {static_cast<double>(measured[k].real() - exact[k].real()),
                  static_cast<double>(measured[k].imag() - exact[k].imag())};
}

}  // namespace

frame_accuracy analyse_frame(const cmplx* input, const cmplx* output, uint32_t n, bool wrapped,
                             const spectrum_scale& scale)
{
    frame_accuracy a{};
    analyse_frame_into(a, exact_reference(input, n, scale), output, n, wrapped, scale);
    return a;
}

void analyse_frame_into(frame_accuracy& a, const exact_spectrum& exact, const cmplx* output, uint32_t n, bool wrapped,
                        const spectrum_scale& scale)
{
    const measured_spectrum fixed = fixed_spectrum(output, n);
    const measured_spectrum flt = float_spectrum(output, n, scale.fraction);
    a.wrapped = wrapped;
    a.fixed = measure(exact, fixed);
    a.flt = measure(exact, flt);
    a.ideal = measure(exact, rounded_spectrum(exact));
    errors_into(a.fixed_error, exact, fixed);
    errors_into(a.float_error, exact, flt);
}

/*
 * Compares a frame's output spectrum with the exact one bin by bin, and reduces the differences to
 * a few figures and per-bin error lists. analyse_frame computes the exact spectrum and hands it to
 * analyse_frame_into, which measures the fixed, float and ideally rounded spectra against it and
 * then brings their energies to a scale common to all frames. add_to_sqnr sums those energies over
 * a run, and the decibels are worked out from the sums only when a figure is asked for.
 */
#include "analysis/metrics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// 10 log10(signal / error); NaN when nothing was counted.
double decibels(long double signal, long double error, bool counted)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    if (!counted)
        return std::numeric_limits<double>::quiet_NaN();
    // Tested before the signal, so an all-zero frame reproduced without error gives +inf and not
    // the NaN of 0/0.
    if (error == 0)
        return inf;
    if (signal == 0)
        return -inf;
    return static_cast<double>(10 * std::log10(signal / error));
}

}  // namespace

error_figures measure(const exact_spectrum& exact, const measured_spectrum& measured)
{
    long double signal = 0, noise = 0, cross = 0, sum_re = 0, sum_im = 0, largest = 0;
    const std::size_t bins = exact.size();
    for (std::size_t k = 0; k < bins; ++k) {
        const std::complex<long double> got(measured[k].real(), measured[k].imag());
        const std::complex<long double> e = got - exact[k];
        signal += std::norm(exact[k]);
        noise += std::norm(e);
        // The real part of conj(exact) * got, summed and divided by the signal energy, is the
        // least-squares gain. For a single bin with exact 100 and got 99 it is 9900 / 10000 =
        // 0.99, and the SQNR is 10 log10(10000 / 1) = 40 dB.
        cross += (std::conj(exact[k]) * got).real();
        sum_re += e.real();
        sum_im += e.imag();
        // No error is NaN: the plain comparison in place of fmax's call
        largest = std::max({largest, std::fabs(e.real()), std::fabs(e.imag())});
    }
    error_figures f{};
    f.sqnr_db = decibels(signal, noise, true);
    f.max_error_lsb = static_cast<double>(largest);
    f.bias_re = static_cast<double>(sum_re / static_cast<long double>(bins));
    f.bias_im = static_cast<double>(sum_im / static_cast<long double>(bins));
    f.gain = signal == 0 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(cross / signal);
    f.signal_energy = static_cast<double>(signal);
    f.error_energy = static_cast<double>(noise);
    return f;
}

void add_to_sqnr(run_sqnr& s, const error_figures& frame, bool overflowed)
{
    // Counted before the overflow test, so frames includes the overflowed ones and the difference
    // of the two counts is the number of clean frames.
    ++s.frames;
    s.all_signal += frame.signal_energy;
    s.all_error += frame.error_energy;
    if (overflowed) {
        ++s.overflowed;
        return;
    }
    s.signal += frame.signal_energy;
    s.error += frame.error_energy;
}

namespace {

std::string db_text(double db)
{
    if (std::isnan(db))
        return "none";
    if (std::isinf(db))
        return db > 0 ? "inf dB (no error)" : "-inf dB";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f dB", db);
    return buf;
}

}  // namespace

// If all of 5 frames overflowed, 5 > 5 fails and this is NaN, while the figure over every frame
// still has a value.
double sqnr_db(const run_sqnr& s) { return decibels(s.signal, s.error, s.frames > s.overflowed); }
double every_frame_sqnr_db(const run_sqnr& s) { return decibels(s.all_signal, s.all_error, s.frames > 0); }

std::string sqnr_text(const run_sqnr& s, const std::string& reference, const std::string& overflowed)
{
    const std::size_t clean = s.frames - s.overflowed;
    std::string text = "SQNR " + db_text(sqnr_db(s)) + " over the " + std::to_string(clean) + " frame" +
                       (clean == 1 ? "" : "s") + " that did not " + overflowed + ", against " + reference;
    if (s.overflowed)
        text += " (every frame: " + db_text(every_frame_sqnr_db(s)) + ")";
    return text;
}

namespace {

void errors_into(bin_errors& out, const exact_spectrum& exact, const measured_spectrum& measured)
{
    // Resizing keeps the vector's capacity, so a frame_accuracy reused for frames of the same size
    // allocates nothing here.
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
    // Rounding the exact spectrum once gives the error that whole-LSB output has even with perfect
    // arithmetic, a yardstick for the other two.
    a.ideal = measure(exact, rounded_spectrum(exact));
    errors_into(a.fixed_error, exact, fixed);
    errors_into(a.float_error, exact, flt);
    // A run's SQNR adds frames of different exponents (block floating
    // point): their energies in LSB of the unscaled transform.
    const int exponent = scale.exponent < 0 ? std::countr_zero(n) : scale.exponent;
    for (error_figures* f : {&a.fixed, &a.flt, &a.ideal}) {
        // Energy goes with the square of amplitude, hence twice the exponent: 4 means amplitudes
        // times 16 and energies times 256. Both energies grow alike, so the sqnr_db already
        // measured still holds; the largest error and the biases stay in output LSB.
        f->signal_energy = std::ldexp(f->signal_energy, 2 * exponent);
        f->error_energy = std::ldexp(f->error_energy, 2 * exponent);
    }
}

/*
 * Measures what one datapath configuration costs in accuracy on given frames. exact_transforms
 * computes the reference in long double; it is an argument of measure_configuration, so one
 * reference serves many configurations of the same frames and direction. measure_configuration
 * builds the plan, and the plan's word width picks the instance of run_frames that quantises the
 * samples, transforms them and hands the bins back in natural order. The integer results are then
 * compared with the reference, the energies of every frame going into one pool and the other error
 * figures coming from frames without an overflow.
 */
#include "analysis/configurations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "fft/frame.h"
#include "fft/plan.h"

namespace {

// Indexed by the value of design_stimulus, so the order here has to stay that of the enum;
// parse_design_stimulus also relies on there being three.
constexpr const char* design_names[] = {"random", "gaussian", "tone"};

// In place, radix 2, in long double: the reference of every configuration.
// The factors come from cosl and sinl of each angle, not from a recurrence.
void exact_fft(std::vector<std::complex<long double>>& x, bool inverse)
{
    // n has to be a power of two, as the halving and doubling below assume. For n of 0 or 1
    // neither loop runs and x stays as it is.
    const std::size_t n = x.size();
    // j follows i with its bits reversed: the inner loop adds one at the top bit and carries
    // downwards. For n = 8, i = 1, 2, 3, 4 gives j = 4, 2, 6, 1.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Each pair comes up twice, once from either side; swapping only when i < j keeps the
        // second visit from undoing the first.
        if (i < j)
            std::swap(x[i], x[j]);
    }
    const long double sign = inverse ? 1.0L : -1.0L;
    for (std::size_t len = 2; len <= n; len <<= 1) {
        // The factors depend on the stage's length alone, so one table serves all blocks of the
        // stage.
        std::vector<std::complex<long double>> w(len / 2);
        for (std::size_t k = 0; k < len / 2; ++k) {
            const long double a = 2 * std::numbers::pi_v<long double> * static_cast<long double>(k) /
                                  static_cast<long double>(len);
            w[k] = {std::cos(a), sign * std::sin(a)};
        }
        for (std::size_t start = 0; start < n; start += len)
            for (std::size_t k = 0; k < len / 2; ++k) {
                // Both inputs are read before either is overwritten, since the results go back to
                // the same two places.
                const std::complex<long double> u = x[start + k], v = x[start + k + len / 2] * w[k];
                x[start + k] = u + v;
                x[start + k + len / 2] = u - v;
            }
    }
}

// The sample value as an input word of `fraction` fraction bits: rounded to
// nearest, halves away from zero, and held within the input's range as an
// ADC holds a value beyond full scale.
int64_t input_word(double v, int fraction)
{
    // With 15 fraction bits full scale is 32768: 0.5 becomes 16384, -1.0 becomes -32768, and 1.0
    // is held at 32767, the largest word.
    const double full = std::ldexp(1.0, fraction);
    const double w = std::round(v * full);
    // The clamp comes before the cast because converting a double outside the range of int64_t is
    // undefined.
    return static_cast<int64_t>(std::clamp(w, -full, full - 1));
}

// Word is the integer type of the registers. The samples are indexed with the plan's N, so
// frames.points has to equal plan.points.
template <class Word>
void run_frames(const fft_plan& plan, const design_frames& frames, std::vector<int64_t>& out_re,
                std::vector<int64_t>& out_im, std::vector<frame_outcome>& outcomes)
{
    const std::size_t n = plan.points;
    const int fraction = plan.formats.registers.fraction;
    std::vector<basic_cmplx<Word>> data(n * frames.frames);
    for (std::size_t k = 0; k < data.size(); ++k) {
        const std::complex<double> x = frames.samples[k];
        // The element carries the sample both as float and as a quantised word; only the integer
        // parts rx and ix are read back below.
        data[k] = basic_cmplx<Word>{static_cast<float>(x.real()), static_cast<float>(x.imag()),
                                    static_cast<Word>(input_word(x.real(), fraction)),
                                    static_cast<Word>(input_word(x.imag(), fraction))};
    }
    outcomes.assign(frames.frames, frame_outcome{});
    // The transform works in place: data holds the input words before this call and the output
    // words after it, N to a frame.
    transform_frames(plan, frames.frames, data.data(), outcomes.data());
    out_re.resize(data.size());
    out_im.resize(data.size());
    for (std::size_t f = 0; f < frames.frames; ++f)
        for (std::size_t p = 0; p < n; ++p) {
            // bin k of the frame, whatever the order the plan leaves it in
            const std::size_t bin = plan.config.order == order_mode::natural ? p : plan.permutation[p];
            out_re[f * n + bin] = data[f * n + p].rx;
            out_im[f * n + bin] = data[f * n + p].ix;
        }
}

}  // namespace

const char* stimulus_name(design_stimulus s) { return design_names[static_cast<int>(s)]; }

// The match is exact, case included. On failure s keeps the value it had.
bool parse_design_stimulus(const std::string& name, design_stimulus& s)
{
    for (int k = 0; k < 3; ++k)
        if (name == design_names[k]) {
            s = static_cast<design_stimulus>(k);
            return true;
        }
    return false;
}

std::vector<std::string> design_stimulus_names() { return {std::begin(design_names), std::end(design_names)}; }

// One frame at a time goes through the scratch buffer x, so only one frame is held in long double.
// The result has the layout of frames.samples: bin k of frame f is at f N + k.
std::vector<std::complex<double>> exact_transforms(const design_frames& frames, direction_mode direction)
{
    const std::size_t n = frames.points;
    std::vector<std::complex<double>> out(frames.samples.size());
    std::vector<std::complex<long double>> x(n);
    for (std::size_t f = 0; f < frames.frames; ++f) {
        for (std::size_t k = 0; k < n; ++k)
            x[k] = frames.samples[f * n + k];
        exact_fft(x, direction == direction_mode::inverse);
        for (std::size_t k = 0; k < n; ++k)
            out[f * n + k] = {static_cast<double>(x[k].real()), static_cast<double>(x[k].imag())};
    }
    return out;
}

// exact must come from exact_transforms on the same frames in the configuration's direction; a
// reference of the other direction would count as error.
configuration_accuracy measure_configuration(const datapath_config& config, const design_frames& frames,
                                             const std::vector<std::complex<double>>& exact)
{
    fft_plan plan;
    build_plan(config, plan);
    const std::size_t n = plan.points;
    std::vector<int64_t> re, im;
    std::vector<frame_outcome> outcomes;
    if (wide_words(plan))
        run_frames<int64_t>(plan, frames, re, im, outcomes);
    else
        run_frames<int32_t>(plan, frames, re, im, outcomes);

    configuration_accuracy a;
    a.config = config;
    a.formats = plan.formats;
    a.frames = frames.frames;
    const int fraction = plan.formats.registers.fraction;
    run_sqnr pooled;
    long double exponents = 0;
    std::vector<long double> bin_re(n), bin_im(n), bin_squares(n), bin_signal(n), bin_noise(n);
    std::vector<double> sqnr, max_error, bias_re, bias_im, gain;
    std::vector<std::complex<long double>> want(n);
    std::vector<std::complex<double>> got(n);
    for (std::size_t f = 0; f < frames.frames; ++f) {
        const frame_outcome& o = outcomes[f];
        // Summed before overflowing frames are skipped, since mean_exponent divides by the count
        // of all frames.
        exponents += o.exponent;
        // one LSB of this frame's output word, in sample units
        const long double lsb = std::ldexp(1.0L, o.exponent - fraction);
        for (std::size_t k = 0; k < n; ++k) {
            const std::complex<long double> e(exact[f * n + k].real(), exact[f * n + k].imag());
            // The reference is brought to the unit of the output word. With exponent 3 and 15
            // fraction bits an LSB is 2^-12, so an exact 0.25 becomes 1024.
            want[k] = e / lsb;
            got[k] = {static_cast<double>(re[f * n + k]), static_cast<double>(im[f * n + k])};
        }
        error_figures m = measure(want, got);
        // every frame's energies in sample units, whatever its exponent
        m.signal_energy *= static_cast<double>(lsb * lsb);
        // Both energies take the same factor, so the frame's own ratio stays; what changes is its
        // weight against frames with another exponent.
        m.error_energy *= static_cast<double>(lsb * lsb);
        // This comes before the skip, so that the pool also counts the frames that overflowed and
        // clean can be derived from it.
        add_to_sqnr(pooled, m, has_wraps(o.wraps));
        if (has_wraps(o.wraps))
            continue;
        sqnr.push_back(m.sqnr_db);
        max_error.push_back(m.max_error_lsb);
        bias_re.push_back(m.bias_re);
        bias_im.push_back(m.bias_im);
        gain.push_back(m.gain - 1);
        // Two units on purpose: the first three sums stay in LSB for the bias and RMS, while
        // signal and noise go back to sample units so that frames with different exponents add up.
        for (std::size_t k = 0; k < n; ++k) {
            const std::complex<long double> err = std::complex<long double>(got[k].real(), got[k].imag()) - want[k];
            bin_re[k] += err.real();
            bin_im[k] += err.imag();
            bin_squares[k] += std::norm(err);
            bin_signal[k] += std::norm(want[k]) * lsb * lsb;
            bin_noise[k] += std::norm(err) * lsb * lsb;
        }
    }
    a.overflowed = pooled.overflowed;
    const std::size_t clean = pooled.frames - pooled.overflowed;
    const double inf = std::numeric_limits<double>::infinity();
    a.sqnr_db = every_frame_sqnr_db(pooled);
    a.clean_sqnr_db = sqnr_db(pooled);
    a.frame_sqnr_db = spread_of(sqnr);
    // max_element of an empty range must not be dereferenced; with no frame free of overflow the
    // figure is NaN.
    a.max_error_lsb = max_error.empty() ? std::numeric_limits<double>::quiet_NaN()
                                        : *std::max_element(max_error.begin(), max_error.end());
    a.bias_re_lsb = spread_of(bias_re).mean;
    a.bias_im_lsb = spread_of(bias_im).mean;
    a.gain_error = spread_of(gain).mean;
    a.mean_exponent = frames.frames ? static_cast<double>(exponents / static_cast<long double>(frames.frames)) : 0;
    // With no clean frame the sums are all zero, and dividing by 1 gives means of 0 instead of 0 /
    // 0.
    const long double c = clean ? static_cast<long double>(clean) : 1.0L;
    // A bin's error against the frames' mean signal energy a bin, as a
    // spectrum analyser's noise floor reads: for an error spread evenly over
    // the bins every bin shows the SQNR.
    long double all_signal = 0;
    for (std::size_t k = 0; k < n; ++k)
        all_signal += bin_signal[k];
    for (std::size_t k = 0; k < n; ++k) {
        a.bin_mean_re_lsb.push_back(static_cast<double>(bin_re[k] / c));
        a.bin_mean_im_lsb.push_back(static_cast<double>(bin_im[k] / c));
        // bin_squares holds real and imaginary error together, so the 2 makes this the RMS of one
        // part: a single frame with error 3 + 4i gives sqrt(25 / 2), about 3.5 LSB.
        a.bin_rms_lsb.push_back(static_cast<double>(std::sqrt(bin_squares[k] / (2 * c))));
        // For N = 4, a total signal energy of 400 and a bin error energy of 1 give 400 / (1 * 4) =
        // 100, or 20 dB. A bin without error reads infinity, which also covers the case of no
        // clean frame.
        a.bin_snr_db.push_back(bin_noise[k] == 0 ? inf
                                                 : static_cast<double>(10 * std::log10(all_signal /
                                                                                       (bin_noise[k] * n))));
    }
    return a;
}

// Compares with a default-constructed datapath_config, so a changed default changes the labels of
// existing configurations.
std::string configuration_label(const datapath_config& c)
{
    const datapath_config d;
    std::vector<std::string> parts;
    // The two widths are named together even if only one differs, as in "18-bit samples, 16-bit
    // phase factors".
    if (c.input_bits != d.input_bits || c.phase_bits != d.phase_bits)
        parts.push_back(std::to_string(c.input_bits) + "-bit samples, " + std::to_string(c.phase_bits) +
                        "-bit phase factors");
    if (c.adder_bits != d.adder_bits)
        parts.push_back(std::to_string(c.adder_bits) + "-bit adders");
    if (c.multiplier_bits != d.multiplier_bits)
        parts.push_back(std::to_string(c.multiplier_bits) + "-bit products");
    if (c.scaling != d.scaling)
        parts.push_back(c.scaling == scaling_mode::schedule ? "schedule " + scaling_text(c) : scaling_text(c));
    if (c.rounding != d.rounding)
        parts.push_back(mode_name(c.rounding));
    if (c.overflow != d.overflow)
        parts.push_back(mode_name(c.overflow));
    if (c.product != d.product)
        parts.push_back(mode_name(c.product));
    if (c.direction != d.direction)
        parts.push_back(mode_name(c.direction));
    if (c.order != d.order)
        parts.push_back(mode_name(c.order));
    if (parts.empty())
        return "default";
    std::string s;
    for (const std::string& p : parts)
        s += (s.empty() ? "" : ", ") + p;
    return s;
}

#include "analysis/frame_choice.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

bool spectrum_shows_something(const exact_spectrum& x)
{
    if (x.empty())
        return false;
    // On the bins' energies, which need no square root: a magnitude of at
    // least 1 is an energy of at least 1.
    int significant = 0;
    long double lo = std::norm(x[0]), hi = lo;
    for (const auto& v : x) {
        const long double e = std::norm(v);
        significant += e >= 1;
        lo = std::min(lo, e);
        hi = std::max(hi, e);
    }
    // 1 dB apart: an energy ratio of 10^(1/10)
    return significant >= 2 && hi > lo * 1.2589254117941673L;
}

frame_choice choose_frame(bool asked, uint64_t index)
{
    frame_choice c;
    c.asked = asked;
    c.asked_index = index;
    return c;
}

namespace {

template <class ShowsSomething>
void consider(frame_choice& c, uint64_t index, const std::string& kind, const cmplx* input, const cmplx* output,
              uint32_t n, const frame_accuracy& figures, const spectrum_scale& scale, ShowsSomething shows_something)
{
    // NaN cannot come from the datapath's figures, but ranks last if it did
    const double sqnr = std::isnan(figures.fixed.sqnr_db) ? std::numeric_limits<double>::infinity() : figures.fixed.sqnr_db;
    bool take;
    // A frame that was asked for keeps this 2 whether it wrapped or not, which is why
    // choice_reason looks at `asked` before `preference`.
    int preference = 2;
    if (c.asked)
        take = index == c.asked_index;
    else if (figures.wrapped)
        take = !c.found;
    else {
        // The exact spectrum only for a frame that would otherwise be kept:
        // most frames of a long batch are not.
        const bool lower = !c.found || c.preference == 2 || sqnr < c.sqnr_db;
        preference = 1;
        // Against a kept frame of preference 1, even a higher SQNR can win by showing something,
        // so the spectrum must be checked. Against a kept 0 only a lower SQNR can win: with 60 dB
        // kept, a frame at 70 dB stays at 1 and is passed over unchecked.
        if (lower || c.preference == 1)
            preference = shows_something() ? 0 : 1;
        take = !c.found || preference < c.preference || (preference == c.preference && sqnr < c.sqnr_db);
    }
    if (!take)
        return;
    c.found = true;
    c.preference = preference;
    c.index = index;
    c.kind = kind;
    c.input.assign(input, input + n);
    c.output.assign(output, output + n);
    c.scale = scale;
    c.sqnr_db = sqnr;
}

// "wrap" for "wrapped", "saturate" for "saturated".
std::string not_overflowed(const std::string& overflowed) { return overflowed.substr(0, overflowed.size() - 1); }

}  // namespace

void consider_frame(frame_choice& c, uint64_t index, const std::string& kind, const cmplx* input, const cmplx* output,
                    uint32_t n, const frame_accuracy& figures, const spectrum_scale& scale)
{
    consider(c, index, kind, input, output, n, figures, scale,
             [&] { return spectrum_shows_something(exact_reference(input, n, scale)); });
}

void consider_frame(frame_choice& c, uint64_t index, const std::string& kind, const cmplx* input, const cmplx* output,
                    uint32_t n, const frame_accuracy& figures, bool shows_something, const spectrum_scale& scale)
{
    consider(c, index, kind, input, output, n, figures, scale, [&] { return shows_something; });
}

std::string choice_reason(const frame_choice& c, const std::string& overflowed)
{
    if (c.asked)
        return "the frame asked for (--report-frame)";
    switch (c.preference) {
    case 0:
        return "the lowest fixed-point SQNR among the frames that did not " + not_overflowed(overflowed) +
               ", leaving out flat spectra (impulses) and single bins (constants, tones)";
    case 1:
        return "the lowest fixed-point SQNR among the frames that did not " + not_overflowed(overflowed) +
               "; every one of them has a flat spectrum or a single bin";
    default:
        return "every frame " + overflowed + ": the first frame";
    }
}

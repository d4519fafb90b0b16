/*
 * Fills one contiguous array with frames of complex samples, all drawn in order from a single
 * generator, so a seed fixes the result and fewer frames give a prefix of the same samples.
 * Changing the number or order of draws changes every later sample.
 */
#include "batch/design_frames.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "batch/stimuli.h"

namespace {

// A draw in (0, 1] from the generator's uniform draw in [-1, 1).
double open_unit(splitmix64& g) { return (1.0 - next_unit(g)) / 2.0; }

}  // namespace

design_frames make_design_frames(design_stimulus s, uint32_t points, std::size_t frames, uint64_t seed,
                                 double amplitude)
{
    design_frames d{points, frames, s, amplitude, seed, {}};
    d.samples.resize(static_cast<std::size_t>(points) * frames);
    splitmix64 g{seed};
    const double two_pi = 2 * std::numbers::pi;
    for (std::size_t f = 0; f < frames; ++f) {
        std::complex<double>* x = d.samples.data() + f * points;
        switch (s) {
        case design_stimulus::random:
            for (uint32_t k = 0; k < points; ++k) {
                const double re = next_unit(g) * amplitude;
                x[k] = {re, next_unit(g) * amplitude};
            }
            break;
        case design_stimulus::gaussian:
            // open_unit excludes 0, so the logarithm stays finite. The standard deviation is
            // amplitude / 4: at amplitude 1 the clamp to [-1, 1] cuts at four deviations.
            for (uint32_t k = 0; k < points; ++k) {
                // Box and Muller: two uniform draws, two normal parts
                const double r = std::sqrt(-2 * std::log(open_unit(g))) * amplitude / 4, t = two_pi * open_unit(g);
                x[k] = {std::clamp(r * std::cos(t), -1.0, 1.0), std::clamp(r * std::sin(t), -1.0, 1.0)};
            }
            break;
        case design_stimulus::tone: {
            // Each frame gets its own frequency and phase; the bin is a real number in (0, N],
            // generally between two bins.
            const double bin = open_unit(g) * points, phase = two_pi * open_unit(g);
            for (uint32_t k = 0; k < points; ++k)
                x[k] = std::polar(amplitude, two_pi * bin * k / points + phase);
            break;
        }
        }
    }
    return d;
}


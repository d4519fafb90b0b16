// How hard the datapath may be driven: random frames over a grid of input
// amplitudes, the fraction that wrapped and the SQNR of the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "analysis/aggregate.h"

// 0.05, 0.10, ..., 1.00: twenty amplitudes, as fractions of full scale.
std::vector<double> sweep_amplitudes();

// Fills one frame of N samples (r, i and the quantised rx, ix) at the given
// amplitude.
using sweep_source = std::function<void(double amplitude, std::span<cmplx> frame)>;

// Real and imaginary parts uniform in [-amplitude, amplitude], quantised,
// with the float images set to the quantised values; from a generator of
// its own so that a seed gives the same frames everywhere.
sweep_source uniform_source(uint64_t seed);

struct sweep_point {
    double amplitude;
    std::size_t frames;
    std::size_t wrapped;
    spread fixed_sqnr_db;  // over the frames that did not wrap
    spread float_sqnr_db;
};

inline double wrap_fraction(const sweep_point& p)
{
    return p.frames ? static_cast<double>(p.wrapped) / static_cast<double>(p.frames) : 0.0;
}

// Runs frames_per_point frames of `points` samples at every amplitude of the
// grid through the library's datapath, silently.
std::vector<sweep_point> run_sweep(std::size_t frames_per_point, uint32_t points, const sweep_source& source);
// The same through the datapath of a description (valid, of 32-bit words),
// each frame measured in its own scale (its exponent under block floating
// point, its bins put in natural order). The source quantises to the
// datapath's input format.
std::vector<sweep_point> run_sweep(std::size_t frames_per_point, const datapath_config& config,
                                   const sweep_source& source);
// The same in constant memory: each amplitude's figures wait in an unlinked
// file in `dir` (see spill_figures), summed on `threads` (0: every core).
// False with a message when that file fails.
bool run_sweep_spilled(std::size_t frames_per_point, const datapath_config& config, const sweep_source& source,
                       const std::string& dir, unsigned threads, std::vector<sweep_point>& sweep, std::string& error);

// The largest grid amplitude up to which no frame wrapped (every point below
// it clean too); 0 when the first point already wrapped.
double largest_clean_amplitude(const std::vector<sweep_point>& sweep);

// The accuracy of datapath configurations side by side, on the same frames:
// every configuration quantises the same sample values with its own input
// width and is measured against the same exact transform of those values, so
// that its input quantisation counts with the rest of its datapath.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/aggregate.h"
#include "analysis/metrics.h"
#include "fft/datapath.h"

// The frames of the design tools, for any N: sample values (not yet
// quantised), frame f at samples f N .. f N + N - 1. Every configuration
// quantises them with its own input width.
enum class design_stimulus {
    random,    // every part uniform in [-a, a)
    gaussian,  // every part normal with a standard deviation of a / 4, clipped at full scale
    tone,      // a complex tone of magnitude a at a random frequency (between bins) and phase
};
const char* stimulus_name(design_stimulus s);
bool parse_design_stimulus(const std::string& name, design_stimulus& s);
std::vector<std::string> design_stimulus_names();

struct design_frames {
    uint32_t points = 0;
    std::size_t frames = 0;
    design_stimulus stimulus = design_stimulus::random;
    double amplitude = 0;
    uint64_t seed = 0;
    std::vector<std::complex<double>> samples;
};
// (made by make_design_frames, batch/design_frames.h)

// The exact transform of every frame's values, in long double and rounded to
// double: the DFT sum_n x_n W^(nk) (forward) or sum_n x_n W^(-nk) (inverse),
// unscaled, bins in natural order.
std::vector<std::complex<double>> exact_transforms(const design_frames& frames, direction_mode direction);

// What one configuration does to the frames. Errors are in LSB of the
// configuration's own output word (value 2^(exponent - F) for the frame's
// exponent), so that they read as the hardware's; SQNR does not depend on
// the unit.
struct configuration_accuracy {
    datapath_config config;
    datapath_formats formats;
    std::size_t frames = 0;
    std::size_t overflowed = 0;  // frames in which a register overflowed (wrapped or saturated)
    double sqnr_db = 0;          // signal energy over error energy of every frame together (every_frame_sqnr_db)
    double clean_sqnr_db = 0;    // the same over the frames without an overflow (sqnr_db of analysis/metrics.h)
    spread frame_sqnr_db{};      // of the frames without an overflow
    double max_error_lsb = 0;    // of the frames without an overflow
    double bias_re_lsb = 0, bias_im_lsb = 0;  // mean error a part, frames without an overflow
    double gain_error = 0;       // mean (gain - 1), frames without an overflow
    std::vector<double> bin_mean_re_lsb, bin_mean_im_lsb, bin_rms_lsb;  // per bin, frames without an overflow
    std::vector<double> bin_snr_db;  // per bin: the frames' signal energy over the bin's error energy
    double mean_exponent = 0;
};

inline double overflow_rate(const configuration_accuracy& a)
{
    return a.frames ? static_cast<double>(a.overflowed) / static_cast<double>(a.frames) : 0.0;
}

// Runs every frame through the configuration (which must be valid) and
// measures it against the exact transforms of the frames.
configuration_accuracy measure_configuration(const datapath_config& config, const design_frames& frames,
                                             const std::vector<std::complex<double>>& exact);

// A short name of a configuration for tables and legends: the fields that
// differ from the defaults ("input_bits 18, convergent, block-float"), or
// "default".
std::string configuration_label(const datapath_config& config);

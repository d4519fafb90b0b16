// Per-frame accuracy figures of a measured spectrum against the exact one.
#pragma once

#include <cstddef>
#include <string>

#include "analysis/reference.h"

struct error_figures {
    double sqnr_db;        // 10 log10(signal energy / error energy); +inf when there is no error
    double max_error_lsb;  // largest |error| of any real or imaginary part
    double bias_re;        // mean error of the real parts over the N bins
    double bias_im;        // mean error of the imaginary parts
    double gain;           // real g that minimises |measured - g * exact|^2; NaN for a zero signal
    double signal_energy = 0;  // sum of |exact|^2 over the bins, in LSB^2: what a run's SQNR adds up
    double error_energy = 0;   // sum of |measured - exact|^2
};

// The SQNR of a run, one definition for every tool and for Python: the
// signal energy of its frames over their error energy, every frame's
// together (so a frame weighs by its energy, not by its own SQNR), in dB.
// Two figures: over the frames that did not overflow, the arithmetic's
// precision ("SQNR"), and over every frame, overflows and all ("SQNR, every
// frame"). What the exact spectrum is, each tool says (its reference).
struct run_sqnr {
    long double signal = 0, error = 0;          // the frames that did not overflow
    long double all_signal = 0, all_error = 0;  // every frame
    std::size_t frames = 0, overflowed = 0;
};
void add_to_sqnr(run_sqnr& s, const error_figures& frame, bool overflowed);
// +inf without an error, -inf for errors without a signal; NaN with no frame counted.
double sqnr_db(const run_sqnr& s);
double every_frame_sqnr_db(const run_sqnr& s);
// "SQNR 84.4 dB over the 9990 frames that did not wrap, against REFERENCE
// (every frame: 31.7 dB)": the figure, what it leaves out, its reference.
// `overflowed`: "wrap" or "saturate".
std::string sqnr_text(const run_sqnr& s, const std::string& reference, const std::string& overflowed);

using bin_errors = std::vector<std::complex<double>>;

error_figures measure(const exact_spectrum& exact, const measured_spectrum& measured);

// Everything the report keeps of one frame.
struct frame_accuracy {
    bool wrapped;           // a register wrapped: the frame left the linear range
    error_figures fixed;    // the fixed-point images
    error_figures flt;      // the float images
    error_figures ideal;    // the exact result rounded once to whole LSBs
    bin_errors fixed_error;
    bin_errors float_error;
};

// input: the quantised frame of n samples as it entered the datapath;
// output: the natural-order spectrum it left.
frame_accuracy analyse_frame(const cmplx* input, const cmplx* output, uint32_t n, bool wrapped,
                             const spectrum_scale& scale = {});
// The same against the frame's exact spectrum (exact_reference) at hand,
// into `a`, whose error lists keep their room.
void analyse_frame_into(frame_accuracy& a, const exact_spectrum& exact, const cmplx* output, uint32_t n, bool wrapped,
                        const spectrum_scale& scale = {});

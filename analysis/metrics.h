// Per-frame accuracy figures of a measured spectrum against the exact one.
#pragma once

#include "analysis/reference.h"

struct error_figures {
    double sqnr_db;        // 10 log10(signal energy / error energy); +inf when there is no error
    double max_error_lsb;  // largest |error| of any real or imaginary part
    double bias_re;        // mean error of the real parts over the N bins
    double bias_im;        // mean error of the imaginary parts
    double gain;           // real g that minimises |measured - g * exact|^2; NaN for a zero signal
};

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

// The exact transform a frame should have produced, and the two spectra the
// datapath did produce, all in output LSB units (Q2.15: one unit is 2^-15).
// Every function takes the frame's N (a supported point count) and holds N
// bins.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "fft/datapath.h"
#include "fft/plan.h"
#include "fixed/values.h"

using exact_spectrum = std::vector<std::complex<long double>>;
using measured_spectrum = std::vector<std::complex<double>>;

// How a datapath's spectrum stands to the DFT of its input: the transform
// (the inverse one, sum_n x_n W^(+nk), when `inverse`) divided by
// 2^exponent, in words of `fraction` fraction bits like the input's. The
// default is the console program's datapath: log4 N ranks that each divide
// by 4, in Q.15 words.
struct spectrum_scale {
    int fraction = 15;
    int exponent = -1;  // -1: log2 N
    bool inverse = false;
};
spectrum_scale scale_of(const fft_plan& plan, int frame_exponent);

// The DFT of the quantised input images (rx, ix) of n samples (a power of
// two up to 2^16), by an FFT in long double, scaled as the datapath scales
// it (by default divided by n, the scaling of the log4 n ranks that each
// divide by 4). Every part is within reference_error_bound of the exact
// value: for 16-bit words some 10^-13 of an LSB, and even for 32-bit words
// unscaled at 2^16 points below 10^-3.
exact_spectrum exact_reference(const cmplx* input, uint32_t n, const spectrum_scale& scale = {});
// The bound on the error of every part of exact_reference's bins for this
// input, in the same units.
long double reference_error_bound(const cmplx* input, uint32_t n, const spectrum_scale& scale = {});

// The fixed-point images (rx, ix) of a natural-order output frame.
measured_spectrum fixed_spectrum(const cmplx* output, uint32_t n);
// The float images (r, i), scaled by 2^fraction into the same units.
measured_spectrum float_spectrum(const cmplx* output, uint32_t n, int fraction = 15);
// The exact result rounded once to whole LSBs, halves away from zero: the
// best a datapath with this output width can do.
measured_spectrum rounded_spectrum(const exact_spectrum& exact);

// The exact transform a frame should have produced, and the two spectra the
// datapath did produce, all in output LSB units (Q2.15: one unit is 2^-15).
#pragma once

#include <array>
#include <complex>

#include "fft/datapath.h"
#include "fixed/values.h"

inline constexpr int spectrum_bins = static_cast<int>(default_points);

using exact_spectrum = std::array<std::complex<long double>, spectrum_bins>;
using measured_spectrum = std::array<std::complex<double>, spectrum_bins>;

// The DFT of the quantised input images (rx, ix), computed directly in long
// double and divided by 16, the scaling of the two halving ranks.
exact_spectrum exact_reference(const cmplx* input);

// The fixed-point images (rx, ix) of a natural-order output frame.
measured_spectrum fixed_spectrum(const cmplx* output);
// The float images (r, i), scaled by 2^15 into the same units.
measured_spectrum float_spectrum(const cmplx* output);
// The exact result rounded once to whole LSBs, halves away from zero: the
// best a datapath with this output width can do.
measured_spectrum rounded_spectrum(const exact_spectrum& exact);

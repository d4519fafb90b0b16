// The exact transform a frame should have produced, and the two spectra the
// datapath did produce, all in output LSB units (Q2.15: one unit is 2^-15).
// Every function takes the frame's N (a supported point count) and holds N
// bins.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "fft/datapath.h"
#include "fixed/values.h"

using exact_spectrum = std::vector<std::complex<long double>>;
using measured_spectrum = std::vector<std::complex<double>>;

// The DFT of the quantised input images (rx, ix) of n samples, computed
// directly in long double and divided by n, the scaling of the log4 n
// ranks that each divide by 4.
exact_spectrum exact_reference(const cmplx* input, uint32_t n);

// The fixed-point images (rx, ix) of a natural-order output frame.
measured_spectrum fixed_spectrum(const cmplx* output, uint32_t n);
// The float images (r, i), scaled by 2^15 into the same units.
measured_spectrum float_spectrum(const cmplx* output, uint32_t n);
// The exact result rounded once to whole LSBs, halves away from zero: the
// best a datapath with this output width can do.
measured_spectrum rounded_spectrum(const exact_spectrum& exact);

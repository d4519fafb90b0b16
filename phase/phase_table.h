// The phase-factor table W_N^k = cos(2 pi k / N) - j sin(2 pi k / N), k = 0 ..
// N-1, in both precisions: the data of the cosine and sine ROMs.
#pragma once

#include <cstdint>

#include "fixed/values.h"

// Entries 0 .. n-1 from the accumulated angle; no correction. The float
// images are the single-precision cosine and minus sine; the fixed images are
// quantised in (ibits, fbits) from the float images while a float holds more
// bits than the word (fbits <= 23), and from the double-precision values for
// wider phase factors, which a float would cut to its 24-bit significand.
// 32-bit words take fbits <= 30, 64-bit words fbits <= 31.
void fill_phase_table(uint32_t n, cmplx* phase_table, int ibits, int fbits);
void fill_phase_table(uint32_t n, cmplx64* phase_table, int ibits, int fbits);

// W^0's real part held as 2^fbits (32768): exactly 1.0 in the multiplier,
// which the (ibits, fbits) quantiser cannot give.
void apply_unity_correction(cmplx* phase_table, int fbits);
void apply_unity_correction(cmplx64* phase_table, int fbits);

// The table every front end uses: filled, then corrected.
void build_phase_table(uint32_t n, cmplx* phase_table, int ibits, int fbits);
void build_phase_table(uint32_t n, cmplx64* phase_table, int ibits, int fbits);

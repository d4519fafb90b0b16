// The phase-factor table W_N^k = cos(2 pi k / N) - j sin(2 pi k / N) in both
// precisions, and the allocation of the run's two blocks.
#pragma once

#include <cstdint>

#include "fixed/values.h"

// Allocates phase_table, then the data vector (contents unset). On failure
// writes "Error: Unable to allocate memory: " and the block's name and ends
// the process with status -1.
void alloc_vectors(uint32_t n, cmplx*& phase_table, cmplx*& data);

// Entries 0 .. n-1 from the accumulated angle, quantised from the float
// images; no correction, no output.
void fill_phase_table(uint32_t n, cmplx* phase_table, int ibits, int fbits);
// W^0's real part held as 32768: exactly 1.0 in the multiplier, which the
// (1, 15) quantiser cannot give.
void apply_unity_correction(cmplx* phase_table);

// The run's step: fill, announce and apply the correction, write the ROM files.
void build_phase_tables(uint32_t n, cmplx* phase_table, int ibits, int fbits);

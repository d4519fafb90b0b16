// The console run's two blocks and its phase-factor step.
#pragma once

#include <cstdint>

#include "fixed/values.h"

// Allocates phase_table, then the data vector (contents unset). On failure
// writes "Error: Unable to allocate memory: " and the block's name and ends
// the run with status -1.
void alloc_vectors(uint32_t n, cmplx*& phase_table, cmplx*& data);

// Fills and corrects the table, says so on the console, writes the ROM files.
void build_phase_tables(uint32_t n, cmplx* phase_table, int ibits, int fbits);

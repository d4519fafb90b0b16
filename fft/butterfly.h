// One radix-4 decimation-in-frequency butterfly as the datapath computes it.
#pragma once

#include <cstdint>

#include "fixed/values.h"

// The 4-point DFT scaled by 1/4: two stages of 17-bit adders, each halved.
void radix4_core(cmplx x0, cmplx x1, cmplx x2, cmplx x3, cmplx& y0, cmplx& y1, cmplx& y2, cmplx& y3);

// Core, then outputs 1..3 times w1..w3 (W0 is never applied), written back in
// place. traced == 1 prints the fifteen-line trace and pauses.
void radix4_butterfly(cmplx* data, uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3, cmplx w1, cmplx w2,
                      cmplx w3, int traced, int mult_alg);

// The datapath's 16-bit multipliers and the complex product of a phase factor
// and a data value.
#pragma once

#include "fixed/values.h"

// Full 32-bit product, truncated by 2^-fbits (toward minus infinity) and cut
// to the W = ibits + fbits bit register.
int32_t fixed_mul(int32_t a, int32_t b, int ibits, int fbits);
// The same, scaled by 2^-(fbits - 1): the result is doubled.
int32_t fixed_mul_x2(int32_t a, int32_t b, int ibits, int fbits);
void real_mul_x2(real_pair a, real_pair b, real_pair& out, int ibits, int fbits);

// mult_alg 0: 3-multiply 5-add product; 1: 4-multiply 2-add; anything else is
// fatal on the console (status 1) and flagged in a silent datapath state.
void cmplx_mul(cmplx w, cmplx x, cmplx& out, int ibits, int fbits, int mult_alg);
void cmplx_mul_3(cmplx w, cmplx x, cmplx& out, int ibits, int fbits);
void cmplx_mul_4(cmplx w, cmplx x, cmplx& out, int ibits, int fbits);

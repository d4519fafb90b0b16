// The datapath's adders and subtractors: float reference and fixed-point image
// side by side, the fixed-point result wrapped to the adder's register width
// W = ibits + fbits (17 bits for the butterfly's (2, 15)).
#pragma once

#include "fixed/values.h"

void cmplx_add(cmplx a, cmplx b, cmplx& out, int ibits, int fbits);
void cmplx_sub(cmplx a, cmplx b, cmplx& out, int ibits, int fbits);
void real_add(real_pair a, real_pair b, real_pair& out, int ibits, int fbits);
void real_sub(real_pair a, real_pair b, real_pair& out, int ibits, int fbits);

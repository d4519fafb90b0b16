// Dual-precision values: every number of the datapath as the float reference
// and as the integer a register of the modelled hardware holds.
#pragma once

#include <cstdint>

// One complex value in both precisions. Field order matters to callers that
// build records with aggregate initialisation: {r, i, rx, ix}.
struct cmplx {
    float r;      // real part, float reference
    float i;      // imaginary part, float reference
    int32_t rx;   // real part, fixed-point image
    int32_t ix;   // imaginary part, fixed-point image
};

// One real value in both precisions; a cmplx splits into two of these.
struct real_pair {
    float r;
    int32_t rx;
};

inline real_pair real_part(const cmplx& c) { return {c.r, c.rx}; }
inline real_pair imag_part(const cmplx& c) { return {c.i, c.ix}; }

// Arithmetic right shift (toward minus infinity); the one place where
// negative values are shifted.
inline int32_t shift_right(int32_t v, int n) { return v >> n; }
inline int64_t shift_right(int64_t v, int n) { return v >> n; }

// A register of `bits` bits: keep the low bits, sign-extend from the top one.
// Never saturates. bits == 32 leaves the value unchanged.
inline int32_t wrap_to(int32_t v, int bits)
{
    const int s = (32 - bits) & 31;
    return static_cast<int32_t>(static_cast<uint32_t>(v) << s) >> s;
}

// The low 32 bits of a wider result, as a 32-bit two's complement register sees it.
inline int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

int32_t to_fixed(float x, int fbits, int ibits);
int32_t to_fixed_input(float x, int fbits);
double to_float(int32_t v, int fbits);
void cmplx_halve(cmplx& c);
void real_halve(real_pair& p);
void cmplx_copy(const cmplx& value, cmplx& destination);
int32_t ilog2(int32_t n);

// Dual-precision values: every number of the datapath as the float reference
// and as the integer a register of the modelled hardware holds. The
// primitives are inline: every sample of every frame goes through them.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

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

// 2^n, exact for the formats in use; scaling by it is exact in double.
inline double power_of_two(int n) { return static_cast<double>(uint64_t{1} << n); }

// Round x * 2^fbits to the nearest integer, halves away from zero. d carries at
// most 24 significant bits, so adding 0.5 in double is exact enough to match
// exact rounding. Out-of-contract inputs (NaN, infinities, |x| * 2^fbits at or
// above 2^31) are defined here rather than left to the conversion: NaN gives 0,
// the rest saturate to the 32-bit range.
inline int32_t round_scaled(float x, int fbits)
{
    double d = static_cast<double>(x) * power_of_two(fbits);
    if (d < 0)
        d = d - 0.5;
    else
        d = d + 0.5;
    // The ceiling of a negative d and the floor of a non-negative one are both
    // truncation toward zero, which is what the conversion below does.
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (d <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

// The phase-factor quantiser: +1.0 cannot be held in (ibits, fbits), and only
// that one value saturates; the result is one bit wider than the register, so
// +/-1.0 survive and larger values wrap.
inline int32_t to_fixed(float x, int fbits, int ibits)
{
    int32_t e = round_scaled(x, fbits);
    if (static_cast<int64_t>(e) == (int64_t{1} << (ibits + fbits - 1)))
        e = e - 1;
    return wrap_to(e, ibits + fbits + 1);
}

// The input quantiser: +1.0 is held as 1 - 2^-fbits, nothing else is limited.
inline int32_t to_fixed_input(float x, int fbits)
{
    int32_t e = round_scaled(x, fbits);
    if (static_cast<int64_t>(e) == (int64_t{1} << fbits))
        e = e - 1;
    return e;
}

inline double to_float(int32_t v, int fbits) { return static_cast<double>(v) / power_of_two(fbits); }

// One adder stage's scaling: the float image times one half, the registers
// shifted right by one bit (rounding toward minus infinity), not wrapped.
inline void cmplx_halve(cmplx& c)
{
    c.r = static_cast<float>(c.r * 0.5);
    c.i = static_cast<float>(c.i * 0.5);
    c.rx = shift_right(c.rx, 1);
    c.ix = shift_right(c.ix, 1);
}

inline void real_halve(real_pair& p)
{
    p.r = static_cast<float>(p.r * 0.5);
    p.rx = shift_right(p.rx, 1);
}

inline void cmplx_copy(const cmplx& value, cmplx& destination) { destination = value; }

// floor(log2 n) for n >= 1; 0 for any n <= 1.
inline int32_t ilog2(int32_t n)
{
    int32_t count = 0;
    while (n > 1) {
        count = count + 1;
        n = shift_right(n, 1);
    }
    return count;
}

// Dual-precision values: every number of the datapath as the float reference
// and as the integer a register of the modelled hardware holds. The
// primitives are inline: every sample of every frame goes through them.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "fixed/lanes.h"
#include "fixed/registers.h"

// One complex value in both precisions. Field order matters to callers that
// build records with aggregate initialisation: {r, i, rx, ix}. The register
// word is 32 bits wide (cmplx), or 64 bits (cmplx64) for a datapath whose
// registers are wider than 32 bits; or a lane of 32-bit words of several
// frames, with their float images in a lane of floats (fixed/lanes.h).
template <class Word>
struct basic_cmplx {
    real_t<Word> r;  // real part, float reference
    real_t<Word> i;  // imaginary part, float reference
    Word rx;         // real part, fixed-point image
    Word ix;         // imaginary part, fixed-point image
};
using cmplx = basic_cmplx<int32_t>;
using cmplx64 = basic_cmplx<int64_t>;

// One real value in both precisions; a cmplx splits into two of these.
template <class Word>
struct basic_real_pair {
    real_t<Word> r;
    Word rx;
};
using real_pair = basic_real_pair<int32_t>;

template <class Word>
inline basic_real_pair<Word> real_part(const basic_cmplx<Word>& c) { return {c.r, c.rx}; }
template <class Word>
inline basic_real_pair<Word> imag_part(const basic_cmplx<Word>& c) { return {c.i, c.ix}; }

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
// exact rounding. Out-of-contract inputs (NaN, infinities, |x| * 2^fbits
// beyond the range of Int) are defined here rather than left to the
// conversion: NaN gives 0, the rest saturate to the range of Int.
template <class Int>
inline Int round_scaled_to(float x, int fbits)
{
    double d = static_cast<double>(x) * power_of_two(fbits);
    if (d < 0)
        d = d - 0.5;
    else
        d = d + 0.5;
    // The ceiling of a negative d and the floor of a non-negative one are both
    // truncation toward zero, which is what the conversion below does. The
    // largest Int as a double is 2^31 - 1 exactly, or 2^63 rounded up.
    if (std::isnan(d))
        return 0;
    if (d >= static_cast<double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    if (d <= static_cast<double>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    return static_cast<Int>(d);
}

inline int32_t round_scaled(float x, int fbits) { return round_scaled_to<int32_t>(x, fbits); }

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

// The phase-factor quantiser for factors wider than a float's significand,
// from the double-precision value: rounded to nearest, halves away from zero
// (std::round is exact), +1.0 held as 2^(ibits + fbits - 1) - 1, wrapped to
// one bit more than the register. For |x| <= 1 and fbits <= 31.
inline int64_t to_fixed_wide(double x, int fbits, int ibits)
{
    int64_t e = static_cast<int64_t>(std::round(x * power_of_two(fbits)));
    if (e == (int64_t{1} << (ibits + fbits - 1)))
        e = e - 1;
    const int s = 64 - (ibits + fbits + 1);
    return static_cast<int64_t>(static_cast<uint64_t>(e) << s) >> s;
}

// The input quantiser: +1.0 is held as 1 - 2^-fbits, nothing else is limited;
// in 32-bit words, or in 64 for samples wider than 31 bits.
template <class Int>
inline Int to_fixed_input_as(float x, int fbits)
{
    Int e = round_scaled_to<Int>(x, fbits);
    if (static_cast<int64_t>(e) == (int64_t{1} << fbits))
        e = e - 1;
    return e;
}
inline int32_t to_fixed_input(float x, int fbits) { return to_fixed_input_as<int32_t>(x, fbits); }
inline int64_t to_fixed_input_wide(float x, int fbits) { return to_fixed_input_as<int64_t>(x, fbits); }

inline double to_float(int32_t v, int fbits) { return static_cast<double>(v) / power_of_two(fbits); }
inline double to_float(int64_t v, int fbits) { return static_cast<double>(v) / power_of_two(fbits); }

// A scaling step of n = 0 or 1 bits: the float image times 2^-n (exact), the
// register image shifted right by n bits with the datapath's rounding, and
// not cut: the shifted value fits the register it came from.
template <class Arith, class Word>
inline Word scaled_word(Word v, int n)
{
    return static_cast<Word>(round_shift<Arith::rounding>(exact_t<Word>{v}, n));
}

template <class Arith, class Word>
inline void cmplx_scale(basic_cmplx<Word>& c, int n)
{
    c.r = image_scaled(c.r, n);
    c.i = image_scaled(c.i, n);
    c.rx = scaled_word<Arith>(c.rx, n);
    c.ix = scaled_word<Arith>(c.ix, n);
}

template <class Arith, class Word>
inline void real_scale(basic_real_pair<Word>& p, int n)
{
    p.r = image_scaled(p.r, n);
    p.rx = scaled_word<Arith>(p.rx, n);
}

// One adder stage's scaling: the float image times one half, the registers
// shifted right by one bit (rounding toward minus infinity), not wrapped.
inline void cmplx_halve(cmplx& c) { cmplx_scale<default_arithmetic>(c, 1); }
inline void real_halve(real_pair& p) { real_scale<default_arithmetic>(p, 1); }

template <class Word>
inline void cmplx_copy(const basic_cmplx<Word>& value, basic_cmplx<Word>& destination) { destination = value; }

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

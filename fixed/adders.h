// The datapath's adders and subtractors: float reference and fixed-point image
// side by side, the fixed-point result cut to the adder's register width
// W = ibits + fbits (17 bits for the butterfly's (2, 15)). The arithmetic
// policy (fixed/registers.h) says how the cut is made; the console program's
// is default_arithmetic, the wrap.
#pragma once

#include "fixed/events.h"
#include "fixed/registers.h"
#include "fixed/values.h"

// The sum or difference as the hardware forms it, cut to the W-bit register;
// a result the cut changed is an overflow. Counted without a branch.
// fits: the formats and shifts of the operands prove that the result lies
// within the register (the caller says why), so the cut could change
// nothing: the exact value is the register's and no overflow can be counted.
// The same words and counts either way; a lane of frames saves the cut and
// its count.
template <class Arith, class Word>
inline Word adder_register(exact_t<Word> exact, int bits, tally_t<Word>& wraps, bool fits = false)
{
    if (fits)
        return static_cast<Word>(exact);
    return register_cut<Arith, Word>(exact, bits, wraps.adder);
}

// The 32-bit register of the console program's datapath.
inline int32_t adder_register(int64_t exact, int bits, wrap_tally& wraps)
{
    return adder_register<default_arithmetic, int32_t>(exact, bits, wraps);
}

// The complex adders tell the listener of every use: the console announces
// the shift (the high bits of the 32-bit sum the register drops) once. The
// _with forms take the arithmetic policy and any register word; the plain
// forms are the console program's 32-bit datapath.
// fits: as adder_register's, for both parts.
template <class Arith, class Events, class Word>
inline void cmplx_add_with(Events& ev, tally_t<Word>& wraps, basic_cmplx<Word> a, basic_cmplx<Word> b,
                           basic_cmplx<Word>& out, int ibits, int fbits, bool fits = false)
{
    using E = exact_t<Word>;
    ev.adder_used(adder_kind::cmplx_add, ibits, fbits);
    const int w = ibits + fbits;
    out.r = image_sum(a.r, b.r);
    out.rx = adder_register<Arith, Word>(E{a.rx} + b.rx, w, wraps, fits);
    out.i = image_sum(a.i, b.i);
    out.ix = adder_register<Arith, Word>(E{a.ix} + b.ix, w, wraps, fits);
}

// a - b in every field.
template <class Arith, class Events, class Word>
inline void cmplx_sub_with(Events& ev, tally_t<Word>& wraps, basic_cmplx<Word> a, basic_cmplx<Word> b,
                           basic_cmplx<Word>& out, int ibits, int fbits, bool fits = false)
{
    using E = exact_t<Word>;
    ev.adder_used(adder_kind::cmplx_sub, ibits, fbits);
    const int w = ibits + fbits;
    out.r = image_difference(a.r, b.r);
    out.rx = adder_register<Arith, Word>(E{a.rx} - b.rx, w, wraps, fits);
    out.i = image_difference(a.i, b.i);
    out.ix = adder_register<Arith, Word>(E{a.ix} - b.ix, w, wraps, fits);
}

// The real adders of the product and the core: nothing to announce.
template <class Arith, class Word>
inline void real_add_with(tally_t<Word>& wraps, basic_real_pair<Word> a, basic_real_pair<Word> b,
                          basic_real_pair<Word>& out, int ibits, int fbits, bool fits = false)
{
    out.r = image_sum(a.r, b.r);
    out.rx = adder_register<Arith, Word>(exact_t<Word>{a.rx} + b.rx, ibits + fbits, wraps, fits);
}

template <class Arith, class Word>
inline void real_sub_with(tally_t<Word>& wraps, basic_real_pair<Word> a, basic_real_pair<Word> b,
                          basic_real_pair<Word>& out, int ibits, int fbits, bool fits = false)
{
    out.r = image_difference(a.r, b.r);
    out.rx = adder_register<Arith, Word>(exact_t<Word>{a.rx} - b.rx, ibits + fbits, wraps, fits);
}

template <class Events>
inline void cmplx_add(Events& ev, wrap_tally& wraps, cmplx a, cmplx b, cmplx& out, int ibits, int fbits)
{
    cmplx_add_with<default_arithmetic>(ev, wraps, a, b, out, ibits, fbits);
}

template <class Events>
inline void cmplx_sub(Events& ev, wrap_tally& wraps, cmplx a, cmplx b, cmplx& out, int ibits, int fbits)
{
    cmplx_sub_with<default_arithmetic>(ev, wraps, a, b, out, ibits, fbits);
}

inline void real_add(wrap_tally& wraps, real_pair a, real_pair b, real_pair& out, int ibits, int fbits)
{
    real_add_with<default_arithmetic>(wraps, a, b, out, ibits, fbits);
}

inline void real_sub(wrap_tally& wraps, real_pair a, real_pair b, real_pair& out, int ibits, int fbits)
{
    real_sub_with<default_arithmetic>(wraps, a, b, out, ibits, fbits);
}

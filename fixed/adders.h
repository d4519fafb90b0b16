// The datapath's adders and subtractors: float reference and fixed-point image
// side by side, the fixed-point result wrapped to the adder's register width
// W = ibits + fbits (17 bits for the butterfly's (2, 15)).
#pragma once

#include "fixed/events.h"
#include "fixed/values.h"

// The 32-bit sum or difference as the hardware forms it, cut to the W-bit
// register; a result the cut changed is a wrap. Counted without a branch.
inline int32_t adder_register(int64_t exact, int bits, wrap_tally& wraps)
{
    const int32_t r = wrap_to(low32(exact), bits);
    wraps.adder += static_cast<uint32_t>(r != exact);
    return r;
}

// The complex adders tell the listener of every use: the console announces
// the shift (the high bits of the 32-bit sum the register drops) once.
template <class Events>
inline void cmplx_add(Events& ev, wrap_tally& wraps, cmplx a, cmplx b, cmplx& out, int ibits, int fbits)
{
    ev.adder_used(adder_kind::cmplx_add, ibits, fbits);
    const int w = ibits + fbits;
    out.r = static_cast<float>(double{a.r} + b.r);
    out.rx = adder_register(int64_t{a.rx} + b.rx, w, wraps);
    out.i = static_cast<float>(double{a.i} + b.i);
    out.ix = adder_register(int64_t{a.ix} + b.ix, w, wraps);
}

// a - b in every field.
template <class Events>
inline void cmplx_sub(Events& ev, wrap_tally& wraps, cmplx a, cmplx b, cmplx& out, int ibits, int fbits)
{
    ev.adder_used(adder_kind::cmplx_sub, ibits, fbits);
    const int w = ibits + fbits;
    out.r = static_cast<float>(double{a.r} - b.r);
    out.rx = adder_register(int64_t{a.rx} - b.rx, w, wraps);
    out.i = static_cast<float>(double{a.i} - b.i);
    out.ix = adder_register(int64_t{a.ix} - b.ix, w, wraps);
}

// The real adders of the product and the core: nothing to announce.
inline void real_add(wrap_tally& wraps, real_pair a, real_pair b, real_pair& out, int ibits, int fbits)
{
    out.r = static_cast<float>(double{a.r} + b.r);
    out.rx = adder_register(int64_t{a.rx} + b.rx, ibits + fbits, wraps);
}

inline void real_sub(wrap_tally& wraps, real_pair a, real_pair b, real_pair& out, int ibits, int fbits)
{
    out.r = static_cast<float>(double{a.r} - b.r);
    out.rx = adder_register(int64_t{a.rx} - b.rx, ibits + fbits, wraps);
}

#include "fixed/adders.h"

#include "fixed/datapath_state.h"

namespace {

// The 32-bit sum or difference as the hardware forms it, cut to the W-bit
// register; a result the cut changed is a wrap.
inline int32_t register_value(int64_t exact, int bits)
{
    const int32_t r = wrap_to(low32(exact), bits);
    if (r != exact) [[unlikely]]
        note_wrap(wrap_site::adder);
    return r;
}

// Cold and out of line: it runs once per run, and the adders stay small
// enough to inline into the butterfly.
[[gnu::cold, gnu::noinline]] void announce_shift(bool& flag, int ibits, int fbits)
{
    // s: the high bits of the 32-bit sum that the register drops.
    const uint32_t shift = static_cast<uint32_t>(32 - (ibits + fbits));
    *state().console << "fixed-point adder, shift = " << dec_mode << shift << endl;
    flag = false;
}

}  // namespace

void cmplx_add(cmplx a, cmplx b, cmplx& out, int ibits, int fbits)
{
    if (state().announce_add) [[unlikely]]
        announce_shift(state().announce_add, ibits, fbits);
    const int w = ibits + fbits;
    out.r = static_cast<float>(double{a.r} + b.r);
    out.rx = register_value(int64_t{a.rx} + b.rx, w);
    out.i = static_cast<float>(double{a.i} + b.i);
    out.ix = register_value(int64_t{a.ix} + b.ix, w);
}

void cmplx_sub(cmplx a, cmplx b, cmplx& out, int ibits, int fbits)
{
    if (state().announce_sub) [[unlikely]]
        announce_shift(state().announce_sub, ibits, fbits);
    const int w = ibits + fbits;
    out.r = static_cast<float>(double{a.r} - b.r);
    out.rx = register_value(int64_t{a.rx} - b.rx, w);
    out.i = static_cast<float>(double{a.i} - b.i);
    out.ix = register_value(int64_t{a.ix} - b.ix, w);
}

void real_add(real_pair a, real_pair b, real_pair& out, int ibits, int fbits)
{
    out.r = static_cast<float>(double{a.r} + b.r);
    out.rx = register_value(int64_t{a.rx} + b.rx, ibits + fbits);
}

void real_sub(real_pair a, real_pair b, real_pair& out, int ibits, int fbits)
{
    out.r = static_cast<float>(double{a.r} - b.r);
    out.rx = register_value(int64_t{a.rx} - b.rx, ibits + fbits);
}

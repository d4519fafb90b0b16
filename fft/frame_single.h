// One frame with the butterflies of a rank in lanes: the same butterfly
// (fft/butterfly.h) over the same lane type as several frames at once
// (fixed/lanes.h), but lane j of a group is butterfly j of the rank, each lane
// with its own phase factors. The frame is held as a structure of arrays,
// point p in lane p % L of entry p / L, so that at every rank whose butterflies
// lie at least L samples apart each leg of L neighbouring butterflies is one
// entry; the closer ranks exchange lanes first. Each instruction set has its
// own translation unit (frame_single_*.cpp); transform_frame picks the best
// the processor runs, once.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "fft/butterfly.h"
#include "fft/frame.h"
#include "fft/frame_lanes.h"
#include "fft/plan.h"
#include "fixed/events.h"
#include "fixed/lanes.h"
#include "fixed/values.h"

// One frame of a plan; false (and the frame untouched) when these lanes cannot
// take it: a plan without lanes, fewer butterflies in a rank than lanes, or an
// input word beyond 31 bits. The caller then runs the one-frame code.
using single_frame_runner = bool (*)(const fft_plan& plan, cmplx* data, frame_outcome& out,
                                     wrap_tally* per_butterfly);
struct single_kernel {
    lane_isa isa;
    const char* name;  // "sse2"
    int lanes;
    single_frame_runner run;  // null when the build has no such unit
};
single_kernel single_kernel_of(lane_isa isa);
// The best kernel this processor runs, chosen once (a unit of eight lanes
// takes four where a rank has only four butterflies).
const single_kernel& best_single_kernel();

// The per-lane phase factors of every rank but the last, as the lanes read
// them: for each rank, each block of four butterflies k0 .. k0 + 3 and each
// leg q = 1, 2, 3, four cmplx holding the lanes of W^(q (k0 + j) step): the
// four real images, the four imaginary images, the four real words and the
// four imaginary words. Empty for a plan without lanes.
std::vector<cmplx> single_rank_factors(const fft_plan& plan);
// Four lanes' factors as one block of four cmplx (their real images,
// imaginary images, real words, imaginary words), and the record of their
// pre-added pairs: the layouts the one-frame lanes load.
std::array<cmplx, 4> factor_block(const std::array<cmplx, 4>& w);
four_pre_added pre_added_block(const std::array<phase_operand, 4>& w);
// The pre-added pairs of those factors (the plan's phase_operands), one
// record for each block of four cmplx, in the same order.
std::vector<four_pre_added> single_rank_pre_added(const fft_plan& plan);

// One frame through a kernel, or through the one-frame code where the kernel
// cannot take it: the same results as transform_frame.
datapath_status transform_frame_on(const single_kernel& kernel, const fft_plan& plan, cmplx* data, frame_outcome& out,
                                   wrap_tally* per_butterfly);

// Four words of one lane value of four.
typedef int32_t four_words __attribute__((vector_size(16)));

// The 4 x 4 transposition of four lanes of four: lane j of a becomes lane 0 of
// entry j, and back (it is its own inverse).
template <class V>
inline void transpose_four(V& a, V& b, V& c, V& d)
{
    const V ab_lo = __builtin_shufflevector(a, b, 0, 4, 1, 5), ab_hi = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const V cd_lo = __builtin_shufflevector(c, d, 0, 4, 1, 5), cd_hi = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab_lo, cd_lo, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab_lo, cd_lo, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab_hi, cd_hi, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab_hi, cd_hi, 2, 3, 6, 7);
}

template <class C>
inline void transpose_four(C* e)
{
    transpose_four(e[0].r, e[1].r, e[2].r, e[3].r);
    transpose_four(e[0].i, e[1].i, e[2].i, e[3].i);
    transpose_four(e[0].rx, e[1].rx, e[2].rx, e[3].rx);
    transpose_four(e[0].ix, e[1].ix, e[2].ix, e[3].ix);
}

// The four points of a lane value of four, point j to data[to[j]]: the four
// fields of four lanes, transposed, are the four cmplx of the points.
template <class C>
inline void store_points(const C& v, cmplx* data, const uint32_t* to)
{
    static_assert(sizeof(C) == 4 * sizeof(cmplx));
    four_words q[4];
    std::memcpy(q, &v, sizeof(C));
    transpose_four(q[0], q[1], q[2], q[3]);
#pragma GCC unroll 4
    for (uint32_t j = 0; j < 4; ++j)
        std::memcpy(data + to[j], &q[j], sizeof(cmplx));
}

// Lanes of eight from two of four, and the halves of eight.
template <class V8, class V4>
inline V8 joined(V4 lo, V4 hi)
{
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}
template <class V8>
inline auto half_of(V8 v, int h)
{
    return h == 0 ? __builtin_shufflevector(v, v, 0, 1, 2, 3) : __builtin_shufflevector(v, v, 4, 5, 6, 7);
}

// The four lanes of four points j = 0 .. 3 of a value (of four lanes, or one
// half of eight).
template <class Word, class C>
inline void store_lane_points(const C& v, cmplx* data, const uint32_t* to)
{
    if constexpr (lane_traits<Word>::count == 4) {
        store_points(v, data, to);
    } else {
        for (int h = 0; h < 2; ++h) {
            typedef float r4 __attribute__((vector_size(16)));
            struct {
                r4 r, i;
                four_words rx, ix;
            } four{half_of(v.r, h), half_of(v.i, h), half_of(v.rx, h), half_of(v.ix, h)};
            store_points(four, data, to + 4 * h);
        }
    }
}

// Every field of a lane value through the same lane exchange.
template <class C, class F>
inline void each_field(F&& f, C& a, C& b, C& c, C& d)
{
    f(a.r, b.r, c.r, d.r);
    f(a.i, b.i, c.i, d.i);
    f(a.rx, b.rx, c.rx, d.rx);
    f(a.ix, b.ix, c.ix, d.ix);
}

// Two lanes of eight into their low halves joined and their high halves
// joined, in each pair (a, b) and (c, d). The legs of eight butterflies at a
// rank of stride 4 (groups g0, g0 + 1 of 16 points, leg q of lane j being
// point 16 (g0 + j / 4) + 4 q + j % 4) are this exchange of their four
// entries taken in the order 0, 2, 1, 3; and the entries the same back.
struct exchange_halves {
    template <class V>
    static void pair(V& x, V& y)
    {
        const V lo = __builtin_shufflevector(x, y, 0, 1, 2, 3, 8, 9, 10, 11);
        const V hi = __builtin_shufflevector(x, y, 4, 5, 6, 7, 12, 13, 14, 15);
        x = lo;
        y = hi;
    }
    template <class V>
    void operator()(V& a, V& b, V& c, V& d) const
    {
        pair(a, b);
        pair(c, d);
    }
};
// The legs of the last rank's butterflies g0 .. g0 + L - 1 from the entries
// of their 4 L points: leg q of lane j is point 4 (g0 + j) + q.
struct last_rank_legs {
    template <class V>
    void operator()(V& a, V& b, V& c, V& d) const
    {
        if constexpr (sizeof(V) == 16) {
            transpose_four(a, b, c, d);
        } else {
            const V ab_lo = __builtin_shufflevector(a, b, 0, 4, 8, 12, 1, 5, 9, 13);
            const V ab_hi = __builtin_shufflevector(a, b, 2, 6, 10, 14, 3, 7, 11, 15);
            const V cd_lo = __builtin_shufflevector(c, d, 0, 4, 8, 12, 1, 5, 9, 13);
            const V cd_hi = __builtin_shufflevector(c, d, 2, 6, 10, 14, 3, 7, 11, 15);
            a = __builtin_shufflevector(ab_lo, cd_lo, 0, 1, 2, 3, 8, 9, 10, 11);
            b = __builtin_shufflevector(ab_lo, cd_lo, 4, 5, 6, 7, 12, 13, 14, 15);
            c = __builtin_shufflevector(ab_hi, cd_hi, 0, 1, 2, 3, 8, 9, 10, 11);
            d = __builtin_shufflevector(ab_hi, cd_hi, 4, 5, 6, 7, 12, 13, 14, 15);
        }
    }
};

// The per-lane phase factors of L butterflies from the plan's blocks of four:
// lanes of eight join two blocks, or repeat one at a rank of four
// butterflies a group. Each field is loaded as the vector of four it is (a
// whole block copied at once and read back in parts stalls the store
// forwarding).
template <class Word>
inline void lane_factors(const cmplx* blocks, bool repeat, basic_cmplx<Word> (&w)[3])
{
    typedef float r4 __attribute__((vector_size(16)));
    auto part = [](auto v, const cmplx* p) {
        static_assert(sizeof v == sizeof(cmplx));
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    using R = real_t<Word>;
    for (int q = 0; q < 3; ++q) {
        const cmplx* lo = blocks + 4 * q;
        if constexpr (lane_traits<Word>::count == 4) {
            (void)repeat;
            w[q] = {part(R{}, lo), part(R{}, lo + 1), part(Word{}, lo + 2), part(Word{}, lo + 3)};
        } else {
            const cmplx* hi = lo + (repeat ? 0 : 12);
            w[q] = {joined<R>(part(r4{}, lo), part(r4{}, hi)), joined<R>(part(r4{}, lo + 1), part(r4{}, hi + 1)),
                    joined<Word>(part(four_words{}, lo + 2), part(four_words{}, hi + 2)),
                    joined<Word>(part(four_words{}, lo + 3), part(four_words{}, hi + 3))};
        }
    }
}

// The same factors as phase operands, their pre-added pairs from the plan's
// records (one a block of four cmplx): each lane's own overflows, which the
// lanes' count takes as they are (lane_count: no cuts of its own).
template <class Word>
inline void lane_operands(const cmplx* blocks, const four_pre_added* pre, bool repeat,
                          basic_phase_operand<Word> (&w)[3])
{
    typedef float r4 __attribute__((vector_size(16)));
    using R = real_t<Word>;
    auto part = [](auto v, const auto& field) {
        static_assert(sizeof v == sizeof field);
        std::memcpy(&v, &field, sizeof v);
        return v;
    };
    basic_cmplx<Word> f[3];
    lane_factors(blocks, repeat, f);
    for (int q = 0; q < 3; ++q) {
        const four_pre_added& lo = pre[q];
        w[q].w = f[q];
        if constexpr (lane_traits<Word>::count == 4) {
            w[q].d2 = {part(R{}, lo.d2), part(Word{}, lo.d2x)};
            w[q].d3 = {part(R{}, lo.d3), part(Word{}, lo.d3x)};
            w[q].pre_adder_wraps.kept = part(Word{}, lo.wraps);
        } else {
            const four_pre_added& hi = pre[q + (repeat ? 0 : 3)];
            w[q].d2 = {joined<R>(part(r4{}, lo.d2), part(r4{}, hi.d2)),
                       joined<Word>(part(four_words{}, lo.d2x), part(four_words{}, hi.d2x))};
            w[q].d3 = {joined<R>(part(r4{}, lo.d3), part(r4{}, hi.d3)),
                       joined<Word>(part(four_words{}, lo.d3x), part(four_words{}, hi.d3x))};
            w[q].pre_adder_wraps.kept = joined<Word>(part(four_words{}, lo.wraps), part(four_words{}, hi.wraps));
        }
    }
}

// The ranks of one frame held in lanes of L = 4 or 8 points. At a rank whose
// butterflies lie s >= L samples apart, butterflies k0 .. k0 + L - 1 of group
// g have leg q in entry (span g + q s + k0) / L and phase factors
// W^(q (k0 + j) step), the same in every group (the plan's rank_factors). A
// rank of stride 4 under eight lanes takes two groups at once, and the last
// rank (s = 1) L butterflies g0 .. g0 + L - 1, every factor W^0, their legs
// exchanged out of the entries of their points, and its outputs go to
// emit(x, g0), leg q of lane j being point 4 (g0 + j) + q. N: the plan's
// points when known at compile time (every loop then unrolls into straight
// code), else 0.
template <class Arith, uint32_t N, class Fmt, class Scale, class Word, class Emit>
void run_single_ranks(const fft_plan& plan, const Fmt& f, Scale& scale, basic_cmplx<Word>* lanes,
                      tally_t<Word>& total, wrap_tally* per_butterfly, Emit&& emit)
{
    using C = basic_cmplx<Word>;
    constexpr uint32_t L = lane_traits<Word>::count;
    static_assert(L == 4 || L == 8);
    const uint32_t n = N != 0 ? N : plan.points, per_rank = n / 4;
    const uint32_t ranks = N != 0 ? static_cast<uint32_t>(std::countr_zero(N)) / 2 : plan.ranks;
    const cmplx* factors = plan.rank_factors.data();
    const four_pre_added* pre = plan.rank_pre_added.data();
    silent_events silent;
    auto record = [&](const tally_t<Word>& w, uint32_t first) {
        total.adder += w.adder;
        total.multiplier += w.multiplier;
        if (per_butterfly)
            for (uint32_t j = 0; j < L; ++j)
                per_butterfly[first + j] = {static_cast<uint32_t>(w.adder[j]), static_cast<uint32_t>(w.multiplier[j])};
    };
    uint32_t s = n / 4, span = n, groups = 1;
    for (uint32_t rank = 0; rank + 1 < ranks; ++rank) {
        const stage_shifts sh = scale.start_rank(rank, lanes, n);
        if (s >= L) {
            for (uint32_t k0 = 0; k0 < s; k0 += L, factors += 3 * L, pre += 3 * L / 4) {
                basic_phase_operand<Word> w[3];
                lane_operands(factors, pre, false, w);
                for (uint32_t g = 0; g < groups; ++g) {
                    const uint32_t e = (span * g + k0) / L, es = s / L;
                    tally_t<Word> t;
                    radix4_butterfly_with<Arith>(silent, t, f, sh, lanes, e, e + es, e + 2 * es, e + 3 * es, w[0],
                                                 w[1], w[2], 0, plan.mult_alg);
                    record(t, rank * per_rank + g * s + k0);
                }
            }
        } else if constexpr (L == 8) {
            // Eight lanes, s = 4: the rank's one block of four factors in
            // both halves.
            basic_phase_operand<Word> w[3];
            lane_operands(factors, pre, true, w);
            factors += 12;
            pre += 3;
            for (uint32_t g = 0; g < groups; g += 2) {
                C* x = lanes + 2 * g;
                std::swap(x[1], x[2]);
                each_field(exchange_halves{}, x[0], x[1], x[2], x[3]);
                tally_t<Word> t;
                radix4_butterfly_with<Arith>(silent, t, f, sh, x, 0, 1, 2, 3, w[0], w[1], w[2], 0, plan.mult_alg);
                each_field(exchange_halves{}, x[0], x[1], x[2], x[3]);
                std::swap(x[1], x[2]);
                record(t, rank * per_rank + g * 4);
            }
        }
        s >>= 2;
        span >>= 2;
        groups <<= 2;
    }
    const uint32_t last = ranks - 1;
    const stage_shifts sh = scale.start_rank(last, lanes, n);
    // Every factor W^0, whose imaginary word is 0 (a plan with lanes has
    // checked it): the product that knows it.
    const auto w0 = lane_operand<Word, true>(plan.phase_operands[0]);
    for (uint32_t g = 0; g < groups; g += L) {
        C* x = lanes + 4 * g / L;
        each_field(last_rank_legs{}, x[0], x[1], x[2], x[3]);
        tally_t<Word> t;
        radix4_butterfly_with<Arith>(silent, t, f, sh, x, 0, 1, 2, 3, w0, w0, w0, 0, plan.mult_alg);
        record(t, last * per_rank + g);
        emit(x, g);
    }
}

// The runner of one lane type, instantiated by the unit of its instruction
// set: for any N (N = 0), or for plans of N points only.
template <class Lanes, uint32_t N = 0>
[[gnu::flatten]] bool run_single_frame(const fft_plan& plan, cmplx* data, frame_outcome& outcome,
                                       wrap_tally* per_butterfly)
{
    using W = typename Lanes::word;
    using C = basic_cmplx<W>;
    constexpr uint32_t L = Lanes::count;
    const uint32_t n = N != 0 ? N : plan.points;
    if (!plan.lanes || n / 4 < L || (N != 0 && plan.points != N))
        return false;
    // A frame of up to 256 points lives on the stack; a larger one on the
    // heap, and where there is no room for it the one-frame code, which
    // allocates nothing, takes the frame.
    constexpr uint32_t small = 256 / L;
    C on_stack[small];
    std::unique_ptr<C[]> on_heap(n / L > small ? new (std::nothrow) C[n / L] : nullptr);
    if (n / L > small && !on_heap)
        return false;
    C* lanes = n / L > small ? on_heap.get() : on_stack;
    // Every input word within 31 bits: the sign bit of every fold clear
    // (fold_31), for every word at once in the bits of all the lanes
    // together. The inverse exchanges the parts as it loads them.
    const bool inverse = plan.config.direction == direction_mode::inverse;
    W all{};
    for (uint32_t m = 0; m < n / L; ++m) {
        all |= lanes_from_frames(lanes[m], data + m * L, 1, L, -1);
        if (inverse)
            lanes[m] = C{lanes[m].i, lanes[m].r, lanes[m].ix, lanes[m].rx};
    }
    if (any_negative(all))
        return false;
    // The last rank's outputs straight to their places: point p of the
    // digit-reversed spectrum is natural-order output from[p] (the
    // permutation is its own inverse; the plan checked it).
    const bool natural = plan.config.order == order_mode::natural;
    const uint32_t* from = plan.permutation.data();
    auto emit = [&](const C* x, uint32_t g0) {
#pragma GCC unroll 4
        for (uint32_t q = 0; q < 4; ++q) {
            uint32_t to[L];
#pragma GCC unroll 8
            for (uint32_t j = 0; j < L; ++j) {
                const uint32_t p = 4 * (g0 + j) + q;
                to[j] = natural ? from[p] : p;
            }
            store_lane_points<W>(inverse ? C{x[q].i, x[q].r, x[q].ix, x[q].rx} : x[q], data, to);
        }
    };
    // The outcome field by field: a record built on the stack and copied
    // whole stalls the store forwarding.
    tally_t<W> total;
    outcome.shifts = {};
    with_plan_datapath<W>(plan, outcome.exponent, outcome.shifts, [&](auto arith, const auto& formats, auto& scale) {
        run_single_ranks<decltype(arith), N>(plan, formats, scale, lanes, total, per_butterfly, emit);
        return datapath_status::ok;
    });
    uint32_t adder = 0, multiplier = 0;
    for (uint32_t j = 0; j < L; ++j) {
        adder += static_cast<uint32_t>(total.adder[j]);
        multiplier += static_cast<uint32_t>(total.multiplier[j]);
    }
    outcome.wraps.adder = adder;
    outcome.wraps.multiplier = multiplier;
    return true;
}

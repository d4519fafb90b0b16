// One frame with the butterflies of a rank in lanes: the same butterfly
// (fft/butterfly.h) over the same lane type as several frames at once
// (fixed/lanes.h), but lane j of a group is butterfly j of the rank, each lane
// with its own phase factors. The frame is held as a structure of arrays,
// point p in lane p % L of entry p / L, so that at every rank whose butterflies
// lie at least L samples apart each leg of L neighbouring butterflies is one
// entry; the closer ranks exchange lanes first. Each instruction set has its
// own translation unit (one_frame_*.cpp); transform_frame picks the best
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
#include "fft/many_frames.h"
#include "fft/plan.h"
#include "fft/ranks.h"
#include "fft/traced.h"
#include "fixed/events.h"
#include "fixed/lanes.h"
#include "fixed/values.h"

// The pre-added pairs of four lanes' phase factors (phase_operand's d2, d3
// and the pre-adders' overflows), field by field as the lanes load them.
struct four_pre_added {
    float d2[4], d3[4];
    int32_t d2x[4], d3x[4];
    int32_t wraps[4];
};

// The per-lane phase factors of every rank but the last, as the one-frame
// lanes read them: for each rank, each block of four butterflies k0 .. k0 + 3
// and each leg q = 1, 2, 3, four cmplx holding the lanes of W^(q (k0 + j)
// step) (factor_block); their pre-added pairs, one record for each block of
// four cmplx, in the same order; and W^0's operand, the last rank's factor.
struct one_frame_data {
    std::vector<cmplx> factors;
    std::vector<four_pre_added> pre_added;
    phase_operand unit{};
};

// One frame of a plan; false (and the frame untouched) when these lanes cannot
// take it: a plan without lanes, fewer butterflies in a rank than lanes, or an
// input word beyond 31 bits. The caller then runs the one-frame code.
using one_frame_kernel_runner = bool (*)(const fft_plan& plan, const one_frame_data& prepared, cmplx* data,
                                     frame_outcome& out, wrap_tally* per_butterfly);
struct one_frame_kernel {
    lane_isa isa;
    const char* name;  // "sse2"
    int lanes;
    one_frame_kernel_runner run;  // null when the build has no such unit
};
one_frame_kernel one_frame_kernel_of(lane_isa isa);
// The best kernel this processor runs, chosen once (a unit of eight lanes
// takes four where a rank has only four butterflies).
const one_frame_kernel& best_one_frame_kernel();

// Four lanes' factors as one block of four cmplx (their real images,
// imaginary images, real words, imaginary words), and the record of their
// pre-added pairs: the layouts the one-frame lanes load.
std::array<cmplx, 4> factor_block(const std::array<cmplx, 4>& w);
four_pre_added pre_added_block(const std::array<phase_operand, 4>& w);
// What the one-frame lanes prepare from a plan, once. Empty for a plan
// without lanes.
one_frame_data prepare_one_frame(const fft_plan& plan);
// A built plan's (empty without lanes).
const one_frame_data& one_frame_of(const fft_plan& plan);

// One frame through a kernel, or through the one-frame code where the kernel
// cannot take it: the same results as transform_frame.
datapath_status transform_frame_on(const one_frame_kernel& kernel, const fft_plan& plan, cmplx* data, frame_outcome& out,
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

// The layout of one frame held in lanes of L = 4 or 8 points (see
// run_ranks_with), silent. At a rank whose butterflies lie s >= L samples
// apart, butterflies k0 .. k0 + L - 1 of group g have leg q in entry
// (span g + q s + k0) / L and phase factors W^(q (k0 + j) step), the same in
// every group (one block of the prepared factors for all of them). A rank of
// stride 4 under eight lanes takes two groups at once, and the last rank
// (s = 1) L butterflies g0 .. g0 + L - 1, every factor W^0, their legs
// exchanged out of the entries of their points, and its outputs go to
// emit(x, g0), leg q of lane j being point 4 (g0 + j) + q. N: the plan's
// points when known at compile time (every loop then unrolls into straight
// code), else 0.
template <class Word, uint32_t N, class Emit>
struct one_frame {
    using word = Word;
    using C = basic_cmplx<Word>;
    static constexpr uint32_t L = lane_traits<Word>::count;
    static_assert(L == 4 || L == 8);
    // Lanes of butterflies whose legs are entries s / L apart; two groups of
    // a rank of stride 4 under eight lanes; L butterflies of the last rank.
    // first: the number of lane 0's butterfly.
    struct spread {
        uint32_t e, es, first;
    };
    struct paired {
        uint32_t e, first;
    };
    struct last {
        uint32_t e, g0, first;
    };
    const one_frame_data& prepared;
    C* lanes;
    uint32_t n, ranks;
    tally_t<Word>& total;
    wrap_tally* per_butterfly;
    Emit& emit;

    const C* points() const { return lanes; }
    uint32_t point_count() const { return n; }

    template <class Step>
    void each_block(Step&& step)
    {
        // Constants where N is known.
        const uint32_t frame_points = N != 0 ? N : n;
        const uint32_t rank_total = N != 0 ? static_cast<uint32_t>(std::countr_zero(N)) / 2 : ranks;
        const uint32_t per_rank = frame_points / 4;
        const cmplx* factors = prepared.factors.data();
        const four_pre_added* pre = prepared.pre_added.data();
        uint32_t s = frame_points / 4, span = frame_points, groups = 1;
        for (uint32_t rank = 0; rank + 1 < rank_total; ++rank) {
            if (s >= L) {
                for (uint32_t k0 = 0; k0 < s; k0 += L, factors += 3 * L, pre += 3 * L / 4) {
                    basic_phase_operand<Word> w[3];
                    lane_operands(factors, pre, false, w);
                    step(rank, w[0], w[1], w[2], [&](auto&& f) {
                        for (uint32_t g = 0; g < groups; ++g)
                            f(spread{(span * g + k0) / L, s / L, rank * per_rank + g * s + k0});
                        return true;
                    });
                }
            } else if constexpr (L == 8) {
                // Eight lanes, s = 4: the rank's one block of four factors
                // in both halves.
                basic_phase_operand<Word> w[3];
                lane_operands(factors, pre, true, w);
                factors += 12;
                pre += 3;
                step(rank, w[0], w[1], w[2], [&](auto&& f) {
                    for (uint32_t g = 0; g < groups; g += 2)
                        f(paired{2 * g, rank * per_rank + g * 4});
                    return true;
                });
            }
            s >>= 2;
            span >>= 2;
            groups <<= 2;
        }
        // Every factor W^0, whose imaginary word is 0 (a plan with lanes has
        // checked it): the product that knows it.
        const uint32_t final_rank = rank_total - 1;
        const auto w0 = lane_operand<Word, true>(prepared.unit);
        step(final_rank, w0, w0, w0, [&](auto&& f) {
            for (uint32_t g = 0; g < groups; g += L)
                f(last{4 * g / L, g, final_rank * per_rank + g});
            return true;
        });
    }

    butterfly_legs<Word> load(const spread& u, C*) const
    {
        return {lanes, u.e, u.e + u.es, u.e + 2 * u.es, u.e + 3 * u.es};
    }
    static void store(const spread&, const butterfly_legs<Word>&) {}
    butterfly_legs<Word> load(const paired& u, C* x) const
    {
        const C* p = lanes + u.e;
        x[0] = p[0];
        x[1] = p[2];
        x[2] = p[1];
        x[3] = p[3];
        each_field(exchange_halves{}, x[0], x[1], x[2], x[3]);
        return {x, 0, 1, 2, 3};
    }
    void store(const paired& u, const butterfly_legs<Word>& legs) const
    {
        C* x = legs.points;
        each_field(exchange_halves{}, x[0], x[1], x[2], x[3]);
        C* p = lanes + u.e;
        p[0] = x[0];
        p[2] = x[1];
        p[1] = x[2];
        p[3] = x[3];
    }
    butterfly_legs<Word> load(const last& u, C* x) const
    {
        x[0] = lanes[u.e];
        x[1] = lanes[u.e + 1];
        x[2] = lanes[u.e + 2];
        x[3] = lanes[u.e + 3];
        each_field(last_rank_legs{}, x[0], x[1], x[2], x[3]);
        return {x, 0, 1, 2, 3};
    }
    // The last rank's outputs go straight to their places in the frame.
    void store(const last& u, const butterfly_legs<Word>& legs) const { emit(legs.points, u.g0); }

    template <class Events, class Unit, class Phase>
    static constexpr int heard(Events&, const Unit&, const butterfly_legs<Word>&, const Phase&, const Phase&,
                               const Phase&)
    {
        return 0;
    }
    template <class Unit>
    void ran(const Unit& u, const tally_t<Word>& w)
    {
        total.adder += w.adder;
        total.multiplier += w.multiplier;
        if (per_butterfly)
            for (uint32_t j = 0; j < L; ++j)
                per_butterfly[u.first + j] = {static_cast<uint32_t>(w.adder[j]),
                                              static_cast<uint32_t>(w.multiplier[j])};
    }
};

// The runner of one lane type, instantiated by the unit of its instruction
// set: for any N (N = 0), or for plans of N points only.
template <class Lanes, uint32_t N = 0>
[[gnu::flatten]] bool run_one_frame(const fft_plan& plan, const one_frame_data& prepared, cmplx* data,
                                       frame_outcome& outcome, wrap_tally* per_butterfly)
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
    const uint32_t ranks = N != 0 ? static_cast<uint32_t>(std::countr_zero(N)) / 2 : plan.ranks;
    with_plan_datapath<W>(plan, outcome.exponent, outcome.shifts, [&](auto arith, const auto& formats, auto& scale) {
        silent_events silent;
        one_frame<W, N, decltype(emit)> layout{prepared, lanes, n, ranks, total, per_butterfly, emit};
        // The selector as 0 or 1 (all a plan holds), so that the bad one's stop folds away.
        return run_ranks_with<decltype(arith)>(silent, formats, scale, layout, plan.mult_alg != 0 ? 1 : 0);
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

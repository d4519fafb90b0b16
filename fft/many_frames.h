// Several frames at once, one frame a lane: the frame runner (fft/frame.h)
// instantiated over lanes of 32-bit words (fixed/lanes.h), silently. Each
// instruction set has its own translation unit (many_frames_*.cpp), built
// with that set's flags; transform_frames picks the widest the processor
// runs, once.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "fft/plan.h"
#include "fft/ranks.h"
#include "fft/traced.h"
#include "fixed/events.h"
#include "fixed/lanes.h"
#include "fixed/multipliers.h"
#include "fixed/values.h"

enum class lane_isa : int {
    one,     // one frame a lane: the float images' form at one lane (tested; one frame
             // runs faster through the one-frame code, which transform_frame uses)
    sse2,    // 4 frames
    avx2,    // 8 frames
    avx512,  // 16 frames
};
inline constexpr lane_isa lane_isas[] = {lane_isa::one, lane_isa::sse2, lane_isa::avx2, lane_isa::avx512};

// What the lanes of many frames prepare from a plan, once: every factor of
// the phase table with its pre-added pair, made by the plan's own arithmetic
// and formats (what the lanes' products take), and the butterflies depth
// first (depth_first_order), so that at 1024 points and beyond a quarter's
// later ranks find their points in the nearest cache. Empty without lanes.
struct many_frames_data {
    std::vector<phase_operand> operands;
    std::vector<uint32_t> order;
};
many_frames_data prepare_many_frames(const fft_plan& plan);
// A built plan's (empty without lanes).
const many_frames_data& many_frames_of(const fft_plan& plan);
// The phase table's factors with their pre-added pairs (phase_pre_adders) in
// the plan's arithmetic and formats; empty without lanes.
std::vector<phase_operand> phase_operands_of(const fft_plan& plan);

// One frame through the one-frame code, for the frames lanes cannot take.
using one_frame_runner = void (*)(const fft_plan& plan, cmplx* data, frame_outcome* outcome,
                                  wrap_tally* per_butterfly);
// `count` frames of a plan whose `lanes` is true, frame f at data + f N;
// outcomes and per_butterfly (B tallies a frame, frame f's at f B) may be
// null. A group of frames with an input word beyond 31 bits goes to `one`,
// which computes it exactly.
// quantise: -1, or the fraction (at most 30) of the input quantiser that
// makes every word from its float part first (to_fixed_input), in lanes as
// the frames are transposed.
using lane_group_runner = void (*)(const fft_plan& plan, const many_frames_data& prepared, std::size_t count,
                                   cmplx* data, frame_outcome* outcomes, wrap_tally* per_butterfly,
                                   one_frame_runner one, int quantise);
// The input quantiser's lane form as a kernel's unit builds it, over count
// floats (a multiple of its lanes): what the every-float test checks.
using lane_quantiser = void (*)(const float* x, int32_t* words, std::size_t count, int fbits);
struct lane_kernel {
    lane_isa isa;
    const char* name;  // "avx2"
    int lanes;
    lane_group_runner run;  // null when the build has no such unit
    lane_quantiser quantise;
};
lane_kernel kernel_of(lane_isa isa);
// Whether this processor runs the instruction set (and the build has it).
bool lane_isa_runs(lane_isa isa);
// The widest kernel this processor runs, chosen once.
const lane_kernel& best_lane_kernel();

// Frames through one kernel: groups of its lanes; a group the kernel refuses
// and every frame of a plan without lanes take the one-frame traced code,
// silently. The same results as transform_frames, which calls it with the
// best kernel.
// quantise: the words are first made from the float parts by the input
// quantiser at the plan's fraction, as transform_frames_quantised.
datapath_status transform_frames_on(const lane_kernel& kernel, const fft_plan& plan, std::size_t count, cmplx* data,
                                    frame_outcome* outcomes, wrap_tally* per_butterfly, bool quantise = false);

// The input quantiser's plain form over n samples in place (the words the
// lanes make from the floats).
inline void quantise_frames(cmplx* p, std::size_t n, int fraction)
{
    for (std::size_t k = 0; k < n; ++k) {
        p[k].rx = to_fixed_input(p[k].r, fraction);
        p[k].ix = to_fixed_input(p[k].i, fraction);
    }
}

template <class Lanes>
void quantise_lane_blocks(const float* x, int32_t* words, std::size_t count, int fbits)
{
    constexpr std::size_t L = Lanes::count;
    for (std::size_t k = 0; k + L <= count; k += L) {
        typename Lanes::real v;
        std::memcpy(&v, x + k, sizeof v);
        const typename Lanes::word q = quantise_input_lanes<typename Lanes::word>(v, fbits);
        std::memcpy(words + k, &q, sizeof q);
    }
}

// Point k of L frames into the lanes of one value and back. A cmplx is four
// words (r, i, rx, ix); the cmplx of four frames make a 4x4 block that one
// transposition turns into four lanes of r, i, rx and ix. The L / 4 blocks of
// a point sit side by side in the 128-bit parts of four L-word vectors and
// are transposed together, each within its part (unpacks and shuffles that
// never cross a 128-bit part), so a point costs a 16-byte load a frame,
// eight shuffles and four whole-vector stores, and the way back the same.
template <int L>
struct lane_blocks {
    static_assert(L % 4 == 0);
    static constexpr int parts = L / 4;
    typedef int32_t block __attribute__((vector_size(16)));
    template <int M>
    struct vec {
        typedef int32_t type __attribute__((vector_size(4 * M)));
    };
    using words = typename vec<L>::type;

    // Within each 128-bit part c: elements e0 and e0 + 1 of a and of b
    // alternately (a[e0] b[e0] a[e0+1] b[e0+1]), or the pairs e0, e0 + 1 of
    // a then of b (a[e0] a[e0+1] b[e0] b[e0+1]).
    static constexpr int interleave(int p, int e0) { return (p % 2 == 0 ? 0 : L) + p / 4 * 4 + e0 + p % 4 / 2; }
    static constexpr int pairs(int p, int e0) { return (p % 4 < 2 ? 0 : L) + p / 4 * 4 + e0 + p % 2; }
    template <int E0, int... P>
    static words interleaved(words a, words b, std::integer_sequence<int, P...>)
    {
        return __builtin_shufflevector(a, b, interleave(P, E0)...);
    }
    template <int E0, int... P>
    static words paired(words a, words b, std::integer_sequence<int, P...>)
    {
        return __builtin_shufflevector(a, b, pairs(P, E0)...);
    }
    // The 4x4 transposition of every 128-bit part of q0 .. q3 (its own inverse).
    static void transpose(words& q0, words& q1, words& q2, words& q3)
    {
        constexpr auto all = std::make_integer_sequence<int, L>{};
        const words lo01 = interleaved<0>(q0, q1, all), hi01 = interleaved<2>(q0, q1, all);
        const words lo23 = interleaved<0>(q2, q3, all), hi23 = interleaved<2>(q2, q3, all);
        q0 = paired<0>(lo01, lo23, all);
        q1 = paired<2>(lo01, lo23, all);
        q2 = paired<0>(hi01, hi23, all);
        q3 = paired<2>(hi01, hi23, all);
    }

    // The M / 4 blocks of frames first, first + 4, ... (frame j at p + j
    // stride) side by side; a frame at or beyond `frames` reads as zeros.
    template <int M>
    static typename vec<M>::type load(const cmplx* p, std::size_t stride, std::size_t first, std::size_t frames)
    {
        if constexpr (M == 4) {
            block b{};
            if (first < frames)
                std::memcpy(&b, p + first * stride, 16);
            return b;
        } else {
            const auto lo = load<M / 2>(p, stride, first, frames);
            const auto hi = load<M / 2>(p, stride, first + M / 2, frames);
            return concatenated(lo, hi, std::make_integer_sequence<int, M>{});
        }
    }
    template <class V, int... P>
    static auto concatenated(V lo, V hi, std::integer_sequence<int, P...>)
    {
        return __builtin_shufflevector(lo, hi, P...);
    }
    // Part c of q to frame first + 4 c, for the frames that are there.
    template <int... C>
    static void store(words q, cmplx* p, std::size_t stride, std::size_t first, std::size_t frames,
                      std::integer_sequence<int, C...>)
    {
        const auto one = [&](auto c) {
            // The part's bytes stored straight from the vector (an extract
            // to memory; a shuffle first would be one more instruction).
            if (first + 4 * c < frames)
                std::memcpy(p + (first + 4 * c) * stride, reinterpret_cast<const char*>(&q) + 16 * c, 16);
        };
        (one(std::integral_constant<int, C>{}), ...);
    }
};

// The fold of a word for the 31-bit check: v + 2^30 (wrapping), whose sign
// bit is clear exactly when -2^30 <= v < 2^30; the or of the folds of many
// words has it clear when every word fits.
template <class W>
constexpr W fold_31(W v)
{
    constexpr uint32_t bias = uint32_t{1} << 30;
    if constexpr (is_lane_v<W>)
        return std::bit_cast<W>(std::bit_cast<typename lane_traits<W>::uword>(v) + bias);
    else
        return static_cast<W>(static_cast<uint32_t>(v) + bias);
}

// Point k of L frames (frame j's at p + j stride, j < frames) into the lanes
// of v; the lanes of missing frames are zeros (Full: no frame is missing).
// Exchange: the real and imaginary parts change places (the inverse
// transform's way in). Quantise: the words are made from the floats by the
// input quantiser at fraction fbits. Returns the point's words folded for the
// 31-bit check (fold_31, or-ed).
template <bool Full = false, bool Exchange = false, bool Quantise = false, class C,
          int L = lane_traits<decltype(C{}.rx)>::count>
inline decltype(C{}.rx) lanes_from_frames(C& v, const cmplx* p, std::size_t stride, std::size_t frames, int fbits)
{
    using B = lane_blocks<L>;
    const std::size_t there = Full ? L : frames;
    typename B::words q0 = B::template load<L>(p, stride, 0, there);
    typename B::words q1 = B::template load<L>(p, stride, 1, there);
    typename B::words q2 = B::template load<L>(p, stride, 2, there);
    typename B::words q3 = B::template load<L>(p, stride, 3, there);
    B::transpose(q0, q1, q2, q3);
    if constexpr (Quantise) {
        q2 = quantise_input_lanes<typename B::words>(std::bit_cast<decltype(v.r)>(q0), fbits);
        q3 = quantise_input_lanes<typename B::words>(std::bit_cast<decltype(v.r)>(q1), fbits);
    }
    if constexpr (Exchange) {
        std::swap(q0, q1);
        std::swap(q2, q3);
    }
    v.r = std::bit_cast<decltype(v.r)>(q0);
    v.i = std::bit_cast<decltype(v.i)>(q1);
    v.rx = q2;
    v.ix = q3;
    return fold_31(q2) | fold_31(q3);
}

template <bool Full = false, bool Exchange = false, class C, int L = lane_traits<decltype(C{}.rx)>::count>
inline void frames_from_lanes(const C& v, cmplx* p, std::size_t stride, std::size_t frames)
{
    using B = lane_blocks<L>;
    typename B::words q0 = std::bit_cast<typename B::words>(v.r), q1 = std::bit_cast<typename B::words>(v.i);
    typename B::words q2 = v.rx, q3 = v.ix;
    if constexpr (Exchange) {
        std::swap(q0, q1);
        std::swap(q2, q3);
    }
    B::transpose(q0, q1, q2, q3);
    constexpr auto parts = std::make_integer_sequence<int, B::parts>{};
    const std::size_t there = Full ? L : frames;
    B::store(q0, p, stride, 0, there, parts);
    B::store(q1, p, stride, 1, there, parts);
    B::store(q2, p, stride, 2, there, parts);
    B::store(q3, p, stride, 3, there, parts);
}

// The layout of a group of frames in lanes (see run_ranks_with), silent:
// point k of L frames in one lane value, the butterflies depth first, each
// with the operands of its factors as prepared; per_butterfly[b] takes
// butterfly b's tally when asked. A butterfly whose factors are all W^0
// (twiddle 0) takes the product that knows their imaginary word is 0 (a
// plan with lanes has checked it).
template <class W>
struct many_frames {
    using word = W;
    struct unit {
        butterfly_site site;
        uint32_t number;
    };
    const many_frames_data& prepared;
    std::span<const butterfly_site> schedule;
    basic_cmplx<W>* data;
    uint32_t n;
    tally_t<W>& wraps;
    tally_t<W>* per_butterfly;

    const basic_cmplx<W>* points() const { return data; }
    uint32_t point_count() const { return n; }

    template <class Step>
    void each_block(Step&& step)
    {
        const phase_operand* operands = prepared.operands.data();
        const auto w0 = lane_operand<W, true>(operands[0]);
        for (const uint32_t b : prepared.order) {
            const unit u{schedule[b], b};
            const uint32_t l1 = u.site.twiddle;
            const auto one = [&](auto&& f) { return f(u); };
            if (l1 == 0)
                step(u.site.rank, w0, w0, w0, one);
            else
                step(u.site.rank, lane_operand<W>(operands[l1]), lane_operand<W>(operands[2 * l1]),
                     lane_operand<W>(operands[3 * l1]), one);
        }
    }
    butterfly_legs<W> load(const unit& u, basic_cmplx<W>*) const
    {
        const uint32_t i0 = u.site.i0, s = u.site.stride;
        return {data, i0, i0 + s, i0 + 2 * s, i0 + 3 * s};
    }
    static void store(const unit&, const butterfly_legs<W>&) {}
    template <class Events, class Phase>
    static constexpr int heard(Events&, const unit&, const butterfly_legs<W>&, const Phase&, const Phase&,
                               const Phase&)
    {
        return 0;
    }
    void ran(const unit& u, const tally_t<W>& t)
    {
        wraps.adder += t.adder;
        wraps.multiplier += t.multiplier;
        if (per_butterfly)
            per_butterfly[u.number] = t;
    }
};

// One group's ranks with the datapath of the plan (as run_plan: its
// arithmetic, formats and fixed shifts, the exponent and shifts they give),
// the product's selector (0 or 1) known at compile time.
template <class W>
inline void run_many_frames_ranks(const fft_plan& plan, const many_frames_data& prepared, basic_cmplx<W>* data,
                          tally_t<W>& wraps, tally_t<W>* per_butterfly, frame_outcome& out)
{
    with_plan_datapath<W>(plan, out.exponent, out.shifts, [&](auto arith, const auto& formats, auto& scale) {
        silent_events silent;
        many_frames<W> layout{prepared, plan.schedule, data, plan.points, wraps, per_butterfly};
        if (plan.mult_alg != 0)
            return run_ranks_with<decltype(arith)>(silent, formats, scale, layout, std::integral_constant<int, 1>{});
        return run_ranks_with<decltype(arith)>(silent, formats, scale, layout, std::integral_constant<int, 0>{});
    });
}

// Whether the sign bit of any lane is set: the lanes or-ed by halves, the
// last lane's sign bit looked at (one frame: v < 0).
template <class W>
inline bool any_negative(W v)
{
    if constexpr (!is_lane_v<W>) {
        return v < 0;
    } else {
        constexpr int L = lane_traits<W>::count;
        if constexpr (L == 1) {
            return v[0] < 0;
        } else {
            const auto halves = [&]<int... P>(std::integer_sequence<int, P...>) {
                return __builtin_shufflevector(v, v, P...) | __builtin_shufflevector(v, v, (P + L / 2)...);
            };
            return any_negative(halves(std::make_integer_sequence<int, L / 2>{}));
        }
    }
}

// Calls f(full, exchange) with both known at compile time: whether the group
// has all its frames, and whether the parts change places (the inverse).
template <class F>
inline void with_group_kind(bool full, bool exchange, F&& f)
{
    using yes = std::true_type;
    using no = std::false_type;
    if (full)
        exchange ? f(yes{}, yes{}) : f(yes{}, no{});
    else
        exchange ? f(no{}, yes{}) : f(no{}, no{});
}

// A group of frames into the lanes (point k of frame j is lane j of point
// k; lanes beyond the last frame run zeros), the parts exchanged for the
// inverse and the words made by the input quantiser when asked (quantise:
// its fraction, else -1). Returns every word folded for the 31-bit check
// (fold_31, or-ed). One lane has the layout of a cmplx and is copied whole.
template <std::size_t L, class C, class W = decltype(C{}.rx)>
inline W gather_group(C* lanes, cmplx* d, uint32_t n, std::size_t frames, bool inverse, int quantise)
{
    W all{};
    if constexpr (L == 1) {
        static_assert(sizeof(C) == sizeof(cmplx));
        if (quantise >= 0)
            quantise_frames(d, n, quantise);
        std::memcpy(static_cast<void*>(lanes), d, sizeof(cmplx) * n);
        for (uint32_t k = 0; k < n; ++k)
            all |= fold_31(lanes[k].rx) | fold_31(lanes[k].ix);
        if (inverse)
            exchange_parts(lanes, n);
    } else {
        const auto in = [&](auto full, auto exchange) {
            constexpr bool all_there = decltype(full)::value, exchanged = decltype(exchange)::value;
            // The point's fold in a local, not in `all` through the closure:
            // that would be a store a point.
            W fold{};
            if (quantise >= 0)
                for (uint32_t k = 0; k < n; ++k)
                    fold |= lanes_from_frames<all_there, exchanged, true>(lanes[k], d + k, n, frames, quantise);
            else
                for (uint32_t k = 0; k < n; ++k)
                    fold |= lanes_from_frames<all_there, exchanged>(lanes[k], d + k, n, frames, quantise);
            all = fold;
        };
        with_group_kind(frames == L, inverse, in);
    }
    return all;
}

// The lanes back into their frames in the plan's order: natural-order
// output k is the lanes' point from[k] (the butterflies leave the points in
// digit-reversed order), or point k where from is null; the parts exchanged
// back for the inverse. Each 128-bit part is stored straight to its frame.
template <std::size_t L, class C>
inline void scatter_group(C* lanes, cmplx* d, uint32_t n, std::size_t frames, bool inverse, const uint32_t* from)
{
    if constexpr (L == 1) {
        if (inverse)
            exchange_parts(lanes, n);
        for (uint32_t k = 0; k < n; ++k)
            std::memcpy(static_cast<void*>(d + k), &lanes[from ? from[k] : k], sizeof(cmplx));
    } else {
        const auto back = [&](auto full, auto exchange) {
            constexpr bool all_there = decltype(full)::value, exchanged = decltype(exchange)::value;
            if (from)
                for (uint32_t k = 0; k < n; ++k)
                    frames_from_lanes<all_there, exchanged>(lanes[from[k]], d + k, n, frames);
            else
                for (uint32_t k = 0; k < n; ++k)
                    frames_from_lanes<all_there, exchanged>(lanes[k], d + k, n, frames);
        };
        with_group_kind(frames == L, inverse, back);
    }
}

// Each frame's outcome and butterfly records from the group's lanes (frame
// f0 + j is lane j), field by field: a whole record built on the stack and
// copied costs a stalled store forwarding a frame.
template <class Tally>
inline void record_group(const Tally& wraps, const frame_outcome& out, const std::vector<Tally>& butterflies,
                         std::size_t f0, std::size_t frames, uint32_t nb, frame_outcome* outcomes,
                         wrap_tally* per_butterfly)
{
    for (std::size_t j = 0; j < frames; ++j) {
        if (outcomes) {
            frame_outcome& o = outcomes[f0 + j];
            o.wraps.adder = wraps.adder[static_cast<int>(j)];
            o.wraps.multiplier = wraps.multiplier[static_cast<int>(j)];
            o.exponent = out.exponent;
            o.shifts = out.shifts;
        }
        if (per_butterfly)
            for (uint32_t b = 0; b < nb; ++b)
                per_butterfly[(f0 + j) * nb + b] = {butterflies[b].adder[static_cast<int>(j)],
                                                    butterflies[b].multiplier[static_cast<int>(j)]};
    }
}

// The runner of one lane type, instantiated by the unit of its instruction
// set: each group of L frames gathered into the lanes, its ranks run, and
// scattered back; a group with an input word beyond 31 bits goes to `one`
// frame by frame.
template <class Lanes>
[[gnu::flatten]] void run_many_frames(const fft_plan& plan, const many_frames_data& prepared, std::size_t count,
                                      cmplx* data, frame_outcome* outcomes, wrap_tally* per_butterfly,
                                      one_frame_runner one, int quantise)
{
    using W = typename Lanes::word;
    using C = basic_cmplx<W>;
    constexpr std::size_t L = Lanes::count;
    const uint32_t n = plan.points, nb = plan.butterflies;
    // A frame of up to 256 points in one lane lives on the stack.
    constexpr std::size_t small = L == 1 ? 256 : 0;
    C on_stack[small > 0 ? small : 1];
    std::vector<C> on_heap(n > small ? n : 0);
    C* lanes = n > small ? on_heap.data() : on_stack;
    std::vector<tally_t<W>> butterflies(per_butterfly ? nb : 0);
    const bool inverse = plan.config.direction == direction_mode::inverse;
    const uint32_t* from = plan.config.order == order_mode::natural ? plan.permutation.data() : nullptr;
    tally_t<W> wraps;
    for (std::size_t f0 = 0; f0 < count; f0 += L) {
        const std::size_t frames = count - f0 < L ? count - f0 : L;
        cmplx* d = data + f0 * n;
        // Every input word within 31 bits: the sign bit of every fold clear.
        if (any_negative(gather_group<L>(lanes, d, n, frames, inverse, quantise))) {
            if (L > 1 && quantise >= 0)
                quantise_frames(d, frames * n, quantise);
            for (std::size_t j = 0; j < frames; ++j)
                one(plan, d + j * n, outcomes ? outcomes + f0 + j : nullptr,
                    per_butterfly ? per_butterfly + (f0 + j) * nb : nullptr);
            continue;
        }
        // The group's counts start from zero field by field: the whole
        // record cleared at once is a string store, slow to start.
        wraps.adder.kept = W{};
        wraps.adder.cuts = 0;
        wraps.multiplier.kept = W{};
        wraps.multiplier.cuts = 0;
        frame_outcome out;
        run_many_frames_ranks(plan, prepared, lanes, wraps, per_butterfly ? butterflies.data() : nullptr, out);
        scatter_group<L>(lanes, d, n, frames, inverse, from);
        record_group(wraps, out, butterflies, f0, frames, nb, outcomes, per_butterfly);
    }
}

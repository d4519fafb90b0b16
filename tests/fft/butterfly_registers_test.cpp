// The butterfly's words and overflow counts against a plain model written
// here: every adder, pre-adder and product cut to its register and counted,
// every shift rounded as its mode says. The butterfly leaves out the cuts
// its formats prove cannot change a value (a sum of halved register values,
// a sum of two products); this shows that leaving them out changes no word
// and no count, for every rounding, overflow, shift and product, in one
// frame and in lanes, on inputs at and beyond the registers' edges; in
// lanes also with the phase pre-adders made once, as a plan makes them, and
// with the products that know a factor's imaginary word is 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "fft/butterfly.h"
#include "fft/one_frame.h"
#include "fixed/lanes.h"

namespace {

struct model_counts {
    uint32_t adder = 0, multiplier = 0;
};

// The plain model of a register and of a shift, one value at a time.
struct model {
    rounding_mode rounding;
    overflow_mode overflow;
    register_formats f;
    model_counts counts;

    static int64_t cut_to(int64_t v, int bits, overflow_mode o)
    {
        const int64_t top = (int64_t{1} << (bits - 1)) - 1, bottom = -top - 1;
        if (o == overflow_mode::saturate)
            return v > top ? top : (v < bottom ? bottom : v);
        const uint64_t span = uint64_t{1} << bits;
        uint64_t low = static_cast<uint64_t>(v) & (span - 1);
        return low > static_cast<uint64_t>(top) ? static_cast<int64_t>(low) - static_cast<int64_t>(span)
                                                : static_cast<int64_t>(low);
    }
    int64_t cut(int64_t v, int bits, uint32_t& count) const
    {
        const int64_t r = cut_to(v, bits, overflow);
        count += r != v ? 1 : 0;
        return r;
    }
    // v / 2^n rounded: the floor, then the dropped remainder decides.
    int64_t shifted(int64_t v, int n) const
    {
        if (n == 0)
            return v;
        const int64_t unit = int64_t{1} << n, q = v >> n, rest = v - q * unit, half = unit / 2;
        switch (rounding) {
        case rounding_mode::truncate:
            return q;
        case rounding_mode::half_up:
            return rest >= half ? q + 1 : q;
        case rounding_mode::convergent:
            return rest > half || (rest == half && (q & 1) != 0) ? q + 1 : q;
        }
        return q;
    }
    int64_t add(int64_t v) { return cut(v, f.adder_bits, counts.adder); }
    int64_t phase_add(int64_t v) { return cut(v, f.phase_adder_bits, counts.adder); }
    int64_t product(int64_t a, int64_t b, int shift) { return cut(shifted(a * b, shift), f.multiplier_bits, counts.multiplier); }

    struct c64 {
        int64_t r, i;
    };
    c64 times(c64 w, c64 x, int mult_alg)
    {
        const int g = f.phase_fraction;
        if (mult_alg == 1) {
            const int64_t rr = product(w.r, x.r, g), ii = product(w.i, x.i, g);
            const int64_t ir = product(w.i, x.r, g), ri = product(w.r, x.i, g);
            return {add(rr - ii), add(ir + ri)};
        }
        const int64_t d2 = shifted(phase_add(w.r - w.i), 1), d3 = shifted(phase_add(w.r + w.i), 1);
        const int64_t d1 = shifted(add(x.r - x.i), 1);
        const int64_t p1 = product(d1, w.i, g - 1), p2 = product(x.r, d2, g - 1);
        const int64_t re = add(p1 + p2);
        const int64_t p3 = product(x.i, d3, g - 1);
        return {re, add(p1 + p3)};
    }
    std::array<c64, 4> butterfly(const std::array<c64, 4>& x, const std::array<c64, 3>& w, stage_shifts sh, int mult_alg)
    {
        auto scale = [&](c64 v, int n) { return c64{shifted(v.r, n), shifted(v.i, n)}; };
        const c64 t0 = scale({add(x[0].r + x[2].r), add(x[0].i + x[2].i)}, sh.first);
        const c64 t1 = scale({add(x[0].r - x[2].r), add(x[0].i - x[2].i)}, sh.first);
        const c64 t2 = scale({add(x[1].r + x[3].r), add(x[1].i + x[3].i)}, sh.first);
        const c64 t3 = scale({add(x[1].i - x[3].i), add(x[3].r - x[1].r)}, sh.first);  // -j (x1 - x3)
        const c64 u0 = scale({add(t0.r + t2.r), add(t0.i + t2.i)}, sh.second);
        const c64 u2 = scale({add(t0.r - t2.r), add(t0.i - t2.i)}, sh.second);
        const c64 u1 = scale({add(t1.r + t3.r), add(t1.i + t3.i)}, sh.second);
        const c64 u3 = scale({add(t1.r - t3.r), add(t1.i - t3.i)}, sh.second);
        const c64 y1 = times(w[0], u1, mult_alg);
        const c64 y2 = times(w[1], u2, mult_alg);
        const c64 y3 = times(w[2], u3, mult_alg);
        return {u0, y1, y2, y3};
    }
};

// Words at the edges of the registers a butterfly meets, and beyond them
// (the first rank's inputs may be any word within 31 bits), or anywhere in
// between.
int32_t edge_word(std::mt19937& g, const register_formats& f)
{
    const int widths[] = {f.adder_bits, f.adder_bits - 1, f.adder_bits - 2, f.multiplier_bits, 31};
    const int bits = widths[g() % 5];
    const int32_t top = static_cast<int32_t>((int64_t{1} << (bits - 1)) - 1);
    switch (g() % 6) {
    case 0: return top;
    case 1: return -top - 1;
    case 2: return top - static_cast<int32_t>(g() % 3);
    case 3: return -top + static_cast<int32_t>(g() % 3);
    case 4: return static_cast<int32_t>(g() % 5) - 2;
    default: return static_cast<int32_t>(static_cast<int64_t>(g() % (uint64_t{2} * top + 1)) - top);
    }
}
// Phase factors as the table holds them: one bit wider than the phase
// register's fraction, +-1.0 included.
int32_t phase_word(std::mt19937& g, const register_formats& f)
{
    const int32_t one = int32_t{1} << f.phase_fraction;
    switch (g() % 4) {
    case 0: return one - 1;
    case 1: return -one;
    default: return static_cast<int32_t>(static_cast<int64_t>(g() % (uint64_t{2} * one)) - one);
    }
}

struct format_case {
    const char* name;
    register_formats f;
};
const format_case format_cases[] = {
    {"17-bit adders, 16-bit products", {15, 15, 17, 16, 17}},
    {"adders no wider than the products", {15, 15, 16, 16, 17}},
    {"wide adders, narrow products", {12, 13, 18, 14, 15}},
    {"24-bit data", {23, 17, 25, 24, 19}},
    // wr -+ wi overflow the phase pre-adders: their counts reach the tally.
    {"phase adders no wider than a factor", {15, 15, 17, 16, 16}},
};

using test_lanes = frame_lanes<4, 100>;  // four lanes, the unit tests' own instantiation
using lane_word = test_lanes::word;

// The factors of four lanes, lane j's w[j][q] for leg q, as the one-frame
// lanes take them from a plan: each leg a block of four cmplx (the lanes'
// real images, imaginary images, real words, imaginary words) and the
// record of its pre-added pairs.
template <class Arith>
void one_frame_lane_operands(const register_formats& f, const std::array<std::array<cmplx, 3>, 4>& w,
                             basic_phase_operand<lane_word> (&out)[3])
{
    cmplx blocks[12];
    four_pre_added pre[3];
    for (int q = 0; q < 3; ++q) {
        const std::array<cmplx, 4> legs{w[0][q], w[1][q], w[2][q], w[3][q]};
        const std::array<cmplx, 4> block = factor_block(legs);
        std::copy(block.begin(), block.end(), blocks + 4 * q);
        pre[q] = pre_added_block({phase_pre_adders<Arith>(f, legs[0]), phase_pre_adders<Arith>(f, legs[1]),
                                  phase_pre_adders<Arith>(f, legs[2]), phase_pre_adders<Arith>(f, legs[3])});
    }
    lane_operands(blocks, pre, false, out);
}

// Whether every exact sum and product of the registers stays within a
// lane's 32-bit word: inputs within 31 bits, core outputs within the adder
// register after the second shift, pre-added values halved, the rounding's
// half added to a product.
bool fits_lanes(const register_formats& f, stage_shifts sh)
{
    const int64_t data = int64_t{1} << (f.adder_bits - 1 - sh.second), pre = int64_t{1} << (f.adder_bits - 2);
    const int64_t phase = int64_t{1} << f.phase_fraction, phase_pre = int64_t{1} << (f.phase_adder_bits - 2);
    const int64_t largest = std::max({pre * phase, data * phase_pre, data * phase});
    return largest + phase < (int64_t{1} << 31);
}

// Every policy; the model and the butterfly over one frame and over lanes,
// with the formats at run time and, for the console program's, at compile time.
template <class Arith>
void check_policy(std::mt19937& g, const format_case& fc, int rounds)
{
    silent_events ev;
    const register_formats f = fc.f;
    const bool console_formats = f.fraction == 15 && f.phase_fraction == 15 && f.adder_bits == 17 &&
                                 f.multiplier_bits == 16 && f.phase_adder_bits == 17;
    for (int round = 0; round < rounds; ++round) {
        const stage_shifts sh{static_cast<int>(g() % 2), static_cast<int>(g() % 2)};
        const int mult_alg = static_cast<int>(g() % 2);
        using W = test_lanes::word;
        basic_cmplx<W> lanes[4]{};
        basic_cmplx<W> lane_w[3]{};
        std::array<model_counts, 4> expected_counts{};
        std::array<std::array<model::c64, 4>, 4> expected{};
        std::array<std::array<cmplx, 4>, 4> scalar_in{};
        std::array<std::array<cmplx, 3>, 4> scalar_w{};
        for (int j = 0; j < 4; ++j) {
            std::array<model::c64, 4> x;
            std::array<model::c64, 3> w;
            for (int k = 0; k < 4; ++k) {
                x[k] = {edge_word(g, f), edge_word(g, f)};
                scalar_in[j][k] = {0, 0, static_cast<int32_t>(x[k].r), static_cast<int32_t>(x[k].i)};
                lanes[k].rx[j] = static_cast<int32_t>(x[k].r);
                lanes[k].ix[j] = static_cast<int32_t>(x[k].i);
            }
            // One factor for every lane, as a rank of the many-frames lanes
            // has; the one-frame lanes' own factors per lane are covered by
            // the frames of the one-frame identity test.
            for (int q = 0; q < 3; ++q) {
                if (j == 0)
                    w[q] = {phase_word(g, f), phase_word(g, f)};
                else
                    w[q] = {scalar_w[0][q].rx, scalar_w[0][q].ix};
                scalar_w[j][q] = {0, 0, static_cast<int32_t>(w[q].r), static_cast<int32_t>(w[q].i)};
                lane_w[q].rx[j] = static_cast<int32_t>(w[q].r);
                lane_w[q].ix[j] = static_cast<int32_t>(w[q].i);
            }
            model m{Arith::rounding, Arith::overflow, f, {}};
            expected[j] = m.butterfly(x, w, sh, mult_alg);
            expected_counts[j] = m.counts;
        }
        const std::string where = std::string(fc.name) + ", shifts " + std::to_string(sh.first) + "," +
                                  std::to_string(sh.second) + ", product " + std::to_string(mult_alg);
        for (int j = 0; j < 4; ++j) {
            auto check = [&](const std::array<cmplx, 4>& y, wrap_tally t, const char* how) {
                for (int k = 0; k < 4; ++k) {
                    ASSERT_EQ(y[k].rx, expected[j][k].r) << where << ", " << how << ", y" << k;
                    ASSERT_EQ(y[k].ix, expected[j][k].i) << where << ", " << how << ", y" << k;
                }
                ASSERT_EQ(t.adder, expected_counts[j].adder) << where << ", " << how;
                ASSERT_EQ(t.multiplier, expected_counts[j].multiplier) << where << ", " << how;
            };
            std::array<cmplx, 4> y = scalar_in[j];
            wrap_tally t;
            radix4_butterfly_with<Arith>(ev, t, f, sh, y.data(), 0, 1, 2, 3, scalar_w[j][0], scalar_w[j][1],
                                         scalar_w[j][2], 0, mult_alg);
            check(y, t, "one frame");
            if constexpr (std::is_same_v<Arith, default_arithmetic>) {
                if (console_formats) {
                    y = scalar_in[j];
                    t = {};
                    radix4_butterfly_with<Arith>(ev, t, default_datapath_formats{}, sh, y.data(), 0, 1, 2, 3,
                                                 scalar_w[j][0], scalar_w[j][1], scalar_w[j][2], 0, mult_alg);
                    check(y, t, "one frame, formats at compile time");
                }
            }
        }
        if (!fits_lanes(f, sh))
            continue;
        // The factors as they are, the pre-adders made in the product; the
        // operands a plan makes once (phase_pre_adders with its own
        // arithmetic), in every lane as the many-frames lanes take them and
        // lane by lane as the one-frame lanes load them.
        basic_phase_operand<lane_word> many[3], one[3];
        for (int q = 0; q < 3; ++q)
            many[q] = lane_operand<lane_word>(phase_pre_adders<Arith>(f, scalar_w[0][q]));
        one_frame_lane_operands<Arith>(f, scalar_w, one);
        auto check_lanes = [&](const auto& w, const char* how, const auto& want, const auto& want_counts) {
            basic_cmplx<lane_word> out[4];
            for (int k = 0; k < 4; ++k)
                out[k] = lanes[k];
            tally_t<lane_word> lt;
            radix4_butterfly_with<Arith>(ev, lt, f, sh, out, 0, 1, 2, 3, w[0], w[1], w[2], 0, mult_alg);
            for (int j = 0; j < 4; ++j) {
                for (int k = 0; k < 4; ++k) {
                    ASSERT_EQ(out[k].rx[j], want[j][k].r) << where << ", " << how << ", lane " << j << ", y" << k;
                    ASSERT_EQ(out[k].ix[j], want[j][k].i) << where << ", " << how << ", lane " << j << ", y" << k;
                }
                ASSERT_EQ(lt.adder[j], want_counts[j].adder) << where << ", " << how << ", lane " << j;
                ASSERT_EQ(lt.multiplier[j], want_counts[j].multiplier) << where << ", " << how << ", lane " << j;
            }
        };
        check_lanes(lane_w, "factors", expected, expected_counts);
        check_lanes(many, "a plan's operands in every lane", expected, expected_counts);
        check_lanes(one, "a plan's operands lane by lane", expected, expected_counts);
        // Factors whose imaginary word is 0, as W^0's, through the products
        // that know it (which leave out the products by that word).
        basic_phase_operand<lane_word, true> unit[3];
        std::array<model::c64, 3> unit_w;
        for (int q = 0; q < 3; ++q) {
            cmplx u = scalar_w[0][q];
            u.ix = 0;
            unit[q] = lane_operand<lane_word, true>(phase_pre_adders<Arith>(f, u));
            unit_w[q] = {u.rx, 0};
        }
        for (int j = 0; j < 4; ++j) {
            std::array<model::c64, 4> x;
            for (int k = 0; k < 4; ++k)
                x[k] = {scalar_in[j][k].rx, scalar_in[j][k].ix};
            model m{Arith::rounding, Arith::overflow, f, {}};
            expected[j] = m.butterfly(x, unit_w, sh, mult_alg);
            expected_counts[j] = m.counts;
        }
        check_lanes(unit, "factors of imaginary word 0", expected, expected_counts);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

TEST(butterfly_registers, every_cut_as_a_plain_model_makes_it)
{
    std::mt19937 g(20261224);
    for (const format_case& fc : format_cases) {
        using R = rounding_mode;
        using O = overflow_mode;
        check_policy<arithmetic<R::truncate, O::wrap>>(g, fc, 3000);
        check_policy<arithmetic<R::truncate, O::saturate>>(g, fc, 3000);
        check_policy<arithmetic<R::half_up, O::wrap>>(g, fc, 3000);
        check_policy<arithmetic<R::half_up, O::saturate>>(g, fc, 3000);
        check_policy<arithmetic<R::convergent, O::wrap>>(g, fc, 3000);
        check_policy<arithmetic<R::convergent, O::saturate>>(g, fc, 3000);
    }
}

}  // namespace

/*
 * Checks the fixed-point multipliers and the two complex products built on them, one with three
 * doubling multiplications and five additions, the other with four plain multiplications. Integer
 * results are truncated and cut to 16 bits, with lost high bits counted in a wrap_tally, while a
 * float image is computed alongside. An events object hears the algorithm chosen, the multipliers
 * used and the traps raised, so the recording tests can check order as well as content. The worked
 * examples share the factor w1 and the data value x0.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fixed/adders.h"
#include "fixed/multipliers.h"
#include "tests/fixed/recording_events.h"

namespace {

// Compares the floats by bit pattern, so a result that is off in its last bit or has the wrong
// sign of zero fails, and a NaN would match an identical NaN.
bool same(const cmplx& a, const cmplx& b)
{
    return std::bit_cast<uint32_t>(a.r) == std::bit_cast<uint32_t>(b.r) &&
           std::bit_cast<uint32_t>(a.i) == std::bit_cast<uint32_t>(b.i) && a.rx == b.rx && a.ix == b.ix;
}

// W^1 of the 16-point table and a data value: the worked example.
constexpr cmplx w1{0.923879504f, -0.382683426f, 30274, -12540};
constexpr cmplx x0{0.5f, 0.25f, 16384, 8192};

TEST(multipliers, scaled_products_truncate_and_wrap_to_16_bits)
{
    silent_events ev;
    // The plain product shifts right by 15 and the doubled one by 14. For 32767 * 32767 =
    // 1073676289 that gives 32766, which fits, against 65532, which is stored as 65532 - 65536 =
    // -4.
    const struct {
        bool doubled;
        int32_t a, b, product;
        bool wraps;  // truncation is no wrap; a cut of the high bits is
    } cases[] = {
        {false, 16384, 16384, 8192, false},
        {false, 32767, 32767, 32766, false},
        {false, -1, 1, -1, false},             // -2^-30 truncates toward minus infinity
        {false, -32768, -32768, -32768, true},  // +1.0 wraps to -1.0
        {false, 30274, 16384, 15137, false},   // the partial products of the worked example
        {false, -12540, 8192, -3135, false},
        {false, -12540, 16384, -6270, false},
        {false, 30274, 8192, 7568, false},
        {true, 16384, 16384, 16384, false},
        {true, 4096, -12540, -3135, false},
        {true, 32767, 32767, -4, true},        // 65532 wrapped
        {true, -32768, -32768, 0, true},       // 65536 wrapped
        {true, -1, 1, -1, false},
    };
    for (const auto& c : cases) {
        wrap_tally w;
        EXPECT_EQ((c.doubled ? fixed_mul_x2<silent_events> : fixed_mul<silent_events>)(ev, w, c.a, c.b, 1, 15),
                  c.product)
            << c.a << " * " << c.b << (c.doubled ? " doubled" : "");
        EXPECT_EQ(w.multiplier, c.wraps ? 1u : 0u) << c.a << " * " << c.b;
        EXPECT_EQ(w.adder, 0u);
    }
}

TEST(multipliers, three_multiply_product_worked_example_step_by_step)
{
    silent_events ev;
    wrap_tally w;
    // The identity behind the steps: re = (xr - xi) wi + xr (wr - wi) = xr wr - xi wi, and im =
    // (xr - xi) wi + xi (wr + wi) = xr wi + xi wr. The first product, p1, is shared, which saves
    // the fourth multiplication.
    const real_pair wr = real_part(w1), wi = imag_part(w1), xr = real_part(x0), xi = imag_part(x0);
    real_pair d1, d1h, p1, d2, d2h, p2, re, d3, d3h, p3, im;
    real_sub(w, xr, xi, d1, 2, 15);
    d1h = d1;
    real_halve(d1h);
    real_mul_x2(ev, w, d1h, wi, p1, 1, 15);
    real_sub(w, wr, wi, d2, 2, 15);
    d2h = d2;
    // The difference wr - wi = 42814 needs 17 bits, too wide for a 16-bit multiplier operand.
    // Halved to 21407 it fits, and the doubling multiplier restores the factor of two.
    real_halve(d2h);
    real_mul_x2(ev, w, xr, d2h, p2, 1, 15);
    real_add(w, p1, p2, re, 2, 15);
    real_add(w, wr, wi, d3, 2, 15);
    d3h = d3;
    real_halve(d3h);
    real_mul_x2(ev, w, xi, d3h, p3, 1, 15);
    real_add(w, p1, p3, im, 2, 15);

    const struct {
        const char* name;
        real_pair got;
        float r;
        int32_t rx;
    } steps[] = {
        {"d1", d1, 0.25f, 8192},          {"d1 halved", d1h, 0.125f, 4096},
        {"p1", p1, -0.0956708565f, -3135}, {"d2", d2, 1.3065629f, 42814},
        {"d2 halved", d2h, 0.65328145f, 21407}, {"p2", p2, 0.65328145f, 21407},
        {"re", re, 0.557610571f, 18272},  {"d3", d3, 0.541196108f, 17734},
        {"d3 halved", d3h, 0.270598054f, 8867}, {"p3", p3, 0.135299027f, 4433},
        {"im", im, 0.0396281704f, 1298},
    };
    for (const auto& st : steps) {
        EXPECT_EQ(std::bit_cast<uint32_t>(st.got.r), std::bit_cast<uint32_t>(st.r)) << st.name << " " << st.got.r;
        EXPECT_EQ(st.got.rx, st.rx) << st.name;
    }

    cmplx out{};
    // The complete function must give the same bits as the steps above, and so must the selector
    // version with 0.
    cmplx_mul_3(ev, w, w1, x0, out, 1, 15);
    EXPECT_TRUE(same(out, {0.557610571f, 0.0396281704f, 18272, 1298}));
    EXPECT_EQ(cmplx_mul(ev, w, w1, x0, out, 1, 15, 0), datapath_status::ok);
    EXPECT_TRUE(same(out, {0.557610571f, 0.0396281704f, 18272, 1298}));
    EXPECT_FALSE(has_wraps(w));
}

TEST(multipliers, four_multiply_product_worked_example)
{
    silent_events ev;
    wrap_tally w;
    // Each product truncates toward minus infinity before the sums. In the second row 22938 *
    // 30274 >> 15 = 21192 and 6554 * -12540 >> 15 = -2509, so the real part is 21192 + 2509 =
    // 23701. The first row matches the 3-multiply integers, but its floats differ in the last
    // digits because the rounding steps differ.
    const struct {
        cmplx x, product;
    } cases[] = {
        {x0, {0.557610631f, 0.039628163f, 18272, 1298}},
        // Inexact partial products: one rounding of the double-precision
        // expression (single-precision steps would give 0.723252296f).
        {{0.7f, 0.2f, 22938, 6554}, {0.723252356f, -0.083102487f, 23701, -2724}},
    };
    for (const auto& c : cases) {
        cmplx out{};
        cmplx_mul_4(ev, w, w1, c.x, out, 1, 15);
        EXPECT_TRUE(same(out, c.product)) << out.r << " " << out.i << " " << out.rx << " " << out.ix;
        cmplx_mul(ev, w, w1, c.x, out, 1, 15, 1);
        EXPECT_TRUE(same(out, c.product));
    }
}

TEST(multipliers, unity_phase_factor_reproduces_the_data_value)
{
    silent_events ev;
    wrap_tally w;
    cmplx out{};
    // An integer of 32768 is one more than 16 bits can hold, yet it is what makes unity exact:
    // halved it is 16384, and 16384 * 16384 >> 14 returns 16384.
    cmplx_mul_3(ev, w, {1.0f, -0.0f, 32768, 0}, x0, out, 1, 15);
    EXPECT_TRUE(same(out, x0));
    // 32767 / 2^15 is a little under one: both images lose their last bit.
    cmplx_mul_3(ev, w, {1.0f, -0.0f, 32767, 0}, x0, out, 1, 15);
    EXPECT_TRUE(same(out, {0.5f, 0.25f, 16383, 8191}));
}

TEST(multipliers, output_may_be_an_operand)
{
    silent_events ev;
    wrap_tally w;
    for (const int alg : {0, 1}) {
        cmplx separate{}, into_x = x0, into_w = w1;
        cmplx_mul(ev, w, w1, x0, separate, 1, 15, alg);
        // Both output parts depend on both parts of each operand, so a real part stored too early
        // would spoil the imaginary one. The next call checks the same for the factor.
        cmplx_mul(ev, w, w1, into_x, into_x, 1, 15, alg);
        cmplx_mul(ev, w, into_w, x0, into_w, 1, 15, alg);
        EXPECT_TRUE(same(into_x, separate)) << alg;
        EXPECT_TRUE(same(into_w, separate)) << alg;
    }
}

TEST(multipliers, three_multiply_traps_on_an_imaginary_part_of_plus_one)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The float image decides: NaN traps although its integer is 0. The limit is one-sided, since
    // -1.0 passes and +1.0 does not.
    const struct {
        float wi;
        int32_t wix;
        bool traps;
    } cases[] = {{1.0f, 32767, true}, {nan, 0, true}, {-1.0f, -32768, false}, {0.999f, 32735, false}};
    for (const auto& c : cases) {
        recording_events ev;
        wrap_tally w;
        cmplx out{};
        cmplx_mul_3(ev, w, {0.0f, c.wi, 0, c.wix}, x0, out, 1, 15);
        // The trap comes first, before the three doubling multipliers.
        const std::vector<std::string> multipliers(3, "fixed_mul_x2 (1, 15)");
        std::vector<std::string> expected = multipliers;
        if (c.traps)
            expected.insert(expected.begin(), "trap 3");
        EXPECT_EQ(ev.heard, expected) << c.wi;
    }

    // The product is still formed: j * (0.5 + 0.25j), worked through the
    // five adders and three doubling multipliers by hand.
    recording_events ev;
    wrap_tally w;
    cmplx out{};
    // By hand: p1 = 4096 * 32767 >> 14 = 8191, p2 = 16384 * -16384 >> 14 = -16384 and p3 = 8192 *
    // 16383 >> 14 = 8191, so re = -8193 and im = 16382.
    cmplx_mul_3(ev, w, {0.0f, 1.0f, 0, 32767}, x0, out, 1, 15);
    EXPECT_TRUE(same(out, {-0.25f, 0.5f, -8193, 16382}));
}

TEST(multipliers, four_multiply_traps_outside_minus_one_to_one)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The accepted range is -1 <= part < 1, tested on the float part alone: 1.5 traps with an
    // integer of 0. The value just below -1 prints as -1.000000 only because six decimals are
    // shown. In the last row the imaginary part is NaN too, because NaN * 0 is NaN.
    const struct {
        cmplx x;  // times w = 1
        std::vector<std::string> traps;
    } cases[] = {
        {{1.0f, 0.0f, 32767, 0}, {"trap 4 real 1.000000"}},
        {{-1.0f, 0.0f, -32768, 0}, {}},
        {{-1.0000001f, 0.0f, -32768, 0}, {"trap 4 real -1.000000"}},
        {{1.5f, 0.0f, 0, 0}, {"trap 4 real 1.500000"}},
        {{0.999f, -1.0f, 0, 0}, {}},
        {{0.0f, 1.0f, 0, 32767}, {"trap 4 imag 1.000000"}},
        {{2.0f, -3.0f, 0, 0}, {"trap 4 real 2.000000", "trap 4 imag -3.000000"}},
        {{nan, 0.0f, 0, 0}, {"trap 4 real nan", "trap 4 imag nan"}},  // not a number fails both tests
    };
    for (const auto& c : cases) {
        recording_events ev;
        wrap_tally w;
        cmplx out{};
        cmplx_mul_4(ev, w, {1.0f, 0.0f, 32767, 0}, c.x, out, 1, 15);
        // The four products are formed first; the traps test what was stored.
        std::vector<std::string> expected(4, "fixed_mul (1, 15)");
        expected.insert(expected.end(), c.traps.begin(), c.traps.end());
        EXPECT_EQ(ev.heard, expected) << c.x.r << " " << c.x.i;
        // NaN compares unequal to itself, so the value checks would fail for that row.
        if (!std::isnan(c.x.r)) {
            EXPECT_EQ(out.r, c.x.r);  // a trap leaves the product as computed
            EXPECT_EQ(out.i, c.x.i);
        }
    }
}

TEST(multipliers, product_tells_its_algorithm_before_its_multipliers)
{
    for (const int alg : {0, 1}) {
        recording_events ev;
        wrap_tally w;
        cmplx out{};
        cmplx_mul(ev, w, w1, x0, out, 1, 15, alg);
        std::vector<std::string> expected = {"algorithm " + std::to_string(alg)};
        expected.insert(expected.end(), alg == 0 ? 3 : 4, alg == 0 ? "fixed_mul_x2 (1, 15)" : "fixed_mul (1, 15)");
        EXPECT_EQ(ev.heard, expected) << alg;
    }
}

TEST(multipliers, unknown_selector_is_an_error_before_anything_is_computed)
{
    for (const int alg : {2, -1, 1000}) {
        recording_events ev;
        wrap_tally w;
        // Distinct nonzero values in the four fields make a stray write visible, even one that
        // only clears the output.
        cmplx out = {0.125f, -0.125f, 7, -7};
        EXPECT_EQ(cmplx_mul(ev, w, w1, x0, out, 1, 15, alg), datapath_status::bad_product_selector) << alg;
        EXPECT_TRUE(same(out, {0.125f, -0.125f, 7, -7})) << alg;
        // Not even the algorithm event may be heard, so the selector has to be checked before
        // anything is reported.
        EXPECT_TRUE(ev.heard.empty()) << alg;
        EXPECT_FALSE(has_wraps(w));
    }
}

}  // namespace

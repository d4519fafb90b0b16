/*
 * Checks the real and complex fixed-point adders and subtractors on values that carry a float
 * image beside an integer image. The integer result is kept in a register of ibits + 15 bits and
 * wraps there, while the float result stays unwrapped. Wraps are added to a wrap_tally supplied by
 * the caller. The complex operations also report to an events object, which is silent in the
 * arithmetic tests and recording in the last one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixed/adders.h"
#include "tests/fixed/recording_events.h"

namespace {

bool same(const cmplx& a, const cmplx& b) { return a.r == b.r && a.i == b.i && a.rx == b.rx && a.ix == b.ix; }

constexpr float lsb = 1.0f / 32768.0f;

TEST(adders, register_wraps_at_the_format_width_and_each_wrap_is_counted)
{
    silent_events ev;
    // Format (2, 15) is a 17-bit register holding -65536 .. 65535, so 65535 + 1 = 65536 is stored
    // as 65536 - 131072 = -65536.
    const struct {
        bool subtract;
        int32_t a, b;
        int ibits;
        int32_t sum, reversed;  // a op b, b op a
        bool wraps;
    } cases[] = {
        {false, 32767, 32767, 2, 65534, 65534, false},  // two 16-bit operands always fit
        {false, 65535, 1, 2, -65536, -65536, true},
        {true, -65536, 1, 2, 65535, -65535, true},       // b - a = 65537 wraps too, a - b is the one shown
        {true, -32768, 32767, 2, -65535, 65535, false},
        {false, -65536, -65536, 2, 0, 0, true},
        {false, 32767, 1, 1, -32768, -32768, true},      // (1, 15): a 16-bit register
        {true, -32768, 1, 1, 32767, -32767, true},
    };
    for (const auto& c : cases) {
        // The float image keeps the unwrapped value.
        const float fa = static_cast<float>(c.a) * lsb, fb = static_cast<float>(c.b) * lsb;
        // Exact equality is fair here: the operands are integers of at most 17 bits times 2^-15,
        // so their sum or difference fits a float's 24-bit significand without rounding.
        const float exact = c.subtract ? fa - fb : fa + fb;

        wrap_tally w;
        real_pair out{};
        (c.subtract ? real_sub : real_add)(w, {fa, c.a}, {fb, c.b}, out, c.ibits, 15);
        EXPECT_EQ(out.rx, c.sum) << c.a << (c.subtract ? " - " : " + ") << c.b;
        EXPECT_EQ(out.r, exact);
        EXPECT_EQ(w.adder, c.wraps ? 1u : 0u) << c.a << " " << c.b;
        EXPECT_EQ(w.multiplier, 0u);

        // The parts are swapped between the two operands, so one call forms a op b in the real
        // part and b op a in the imaginary part.
        cmplx z{};
        wrap_tally cw;
        (c.subtract ? cmplx_sub<silent_events> : cmplx_add<silent_events>)(ev, cw, {fa, fb, c.a, c.b},
                                                                           {fb, fa, c.b, c.a}, z, c.ibits, 15);
        EXPECT_EQ(z.rx, c.sum);
        EXPECT_EQ(z.r, exact);
        EXPECT_EQ(z.ix, c.reversed);
        EXPECT_EQ(z.i, c.subtract ? fb - fa : fb + fa);
        const int32_t reversed_exact = c.subtract ? c.b - c.a : c.b + c.a;
        // Each part counts on its own. For -65536 - 1 both directions wrap (-65537 and 65537), so
        // one complex call adds 2.
        EXPECT_EQ(cw.adder, (c.wraps ? 1u : 0u) + (z.ix != reversed_exact ? 1u : 0u));
    }
}

TEST(adders, subtraction_is_first_minus_second_in_every_field)
{
    silent_events ev;
    wrap_tally w;
    cmplx out{};
    cmplx_sub(ev, w, {0.5f, 0.25f, 16384, 8192}, {0.25f, 0.5f, 8192, 16384}, out, 2, 15);
    EXPECT_TRUE(same(out, {0.25f, -0.25f, 8192, -8192}));
    real_pair p{};
    real_sub(w, {0.5f, 16384}, {0.75f, 24576}, p, 2, 15);
    EXPECT_EQ(p.r, -0.25f);
    EXPECT_EQ(p.rx, -8192);
    EXPECT_EQ(w.adder, 0u);
}

TEST(adders, output_may_be_an_operand)
{
    silent_events ev;
    wrap_tally w;
    // The real integers add up to 24576 + 65535 = 90111, which wraps to -40961, so the addition
    // pass also covers a wrapped result written over an operand.
    const cmplx a{0.75f, -0.5f, 24576, -16384}, b{0.5f, 0.125f, 65535, 4096};
    for (const auto op : {cmplx_add<silent_events>, cmplx_sub<silent_events>}) {
        cmplx separate{}, into_a = a, into_b = b;
        op(ev, w, a, b, separate, 2, 15);
        op(ev, w, into_a, b, into_a, 2, 15);
        op(ev, w, a, into_b, into_b, 2, 15);
        EXPECT_TRUE(same(into_a, separate));
        EXPECT_TRUE(same(into_b, separate));
    }
    for (const auto op : {real_add, real_sub}) {
        real_pair separate{}, x = real_part(a);
        op(w, real_part(a), real_part(b), separate, 2, 15);
        op(w, x, real_part(b), x, 2, 15);
        EXPECT_EQ(x.r, separate.r);
        EXPECT_EQ(x.rx, separate.rx);
    }
}

TEST(adders, complex_adders_tell_every_use_with_its_format_real_adders_nothing)
{
    recording_events ev;
    wrap_tally w;
    const cmplx a{0.5f, 0.25f, 16384, 8192};
    cmplx out{};
    real_pair p{};
    real_add(w, real_part(a), imag_part(a), p, 2, 15);
    real_sub(w, real_part(a), imag_part(a), p, 2, 15);
    cmplx_add(ev, w, a, a, out, 2, 15);
    cmplx_sub(ev, w, a, a, out, 1, 15);
    cmplx_add(ev, w, a, a, out, 2, 15);
    EXPECT_EQ(ev.heard, (std::vector<std::string>{"cmplx_add (2, 15)", "cmplx_sub (1, 15)", "cmplx_add (2, 15)"}));
}

}  // namespace

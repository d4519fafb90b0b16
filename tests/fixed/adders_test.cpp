#include <gtest/gtest.h>

#include <cstdint>

#include "fixed/adders.h"
#include "fixed/datapath_state.h"
#include "tests/fixed/armed_console.h"

namespace {

bool same(const cmplx& a, const cmplx& b) { return a.r == b.r && a.i == b.i && a.rx == b.rx && a.ix == b.ix; }

constexpr float lsb = 1.0f / 32768.0f;

TEST(adders, register_wraps_at_the_format_width)
{
    datapath_state s = silent_datapath_state();
    datapath_scope scope(s);
    const struct {
        bool subtract;
        int32_t a, b;
        int ibits;
        int32_t sum, reversed;  // a op b, b op a
    } cases[] = {
        {false, 32767, 32767, 2, 65534, 65534},  // two 16-bit operands always fit
        {false, 65535, 1, 2, -65536, -65536},
        {true, -65536, 1, 2, 65535, -65535},
        {true, -32768, 32767, 2, -65535, 65535},
        {false, -65536, -65536, 2, 0, 0},
        {false, 32767, 1, 1, -32768, -32768},    // (1, 15): a 16-bit register
        {true, -32768, 1, 1, 32767, -32767},
    };
    for (const auto& c : cases) {
        // The float image keeps the unwrapped value.
        const float fa = static_cast<float>(c.a) * lsb, fb = static_cast<float>(c.b) * lsb;
        const float exact = c.subtract ? fa - fb : fa + fb;

        real_pair out{};
        (c.subtract ? real_sub : real_add)({fa, c.a}, {fb, c.b}, out, c.ibits, 15);
        EXPECT_EQ(out.rx, c.sum) << c.a << (c.subtract ? " - " : " + ") << c.b;
        EXPECT_EQ(out.r, exact);

        cmplx z{};
        (c.subtract ? cmplx_sub : cmplx_add)({fa, fb, c.a, c.b}, {fb, fa, c.b, c.a}, z, c.ibits, 15);
        EXPECT_EQ(z.rx, c.sum);
        EXPECT_EQ(z.r, exact);
        EXPECT_EQ(z.ix, c.reversed);
        EXPECT_EQ(z.i, c.subtract ? fb - fa : fb + fa);
    }
}

TEST(adders, subtraction_is_first_minus_second_in_every_field)
{
    datapath_state s = silent_datapath_state();
    datapath_scope scope(s);
    cmplx out{};
    cmplx_sub({0.5f, 0.25f, 16384, 8192}, {0.25f, 0.5f, 8192, 16384}, out, 2, 15);
    EXPECT_TRUE(same(out, {0.25f, -0.25f, 8192, -8192}));
    real_pair p{};
    real_sub({0.5f, 16384}, {0.75f, 24576}, p, 2, 15);
    EXPECT_EQ(p.r, -0.25f);
    EXPECT_EQ(p.rx, -8192);
}

TEST(adders, output_may_be_an_operand)
{
    datapath_state s = silent_datapath_state();
    datapath_scope scope(s);
    const cmplx a{0.75f, -0.5f, 24576, -16384}, b{0.5f, 0.125f, 65535, 4096};
    for (const auto op : {cmplx_add, cmplx_sub}) {
        cmplx separate{}, into_a = a, into_b = b;
        op(a, b, separate, 2, 15);
        op(into_a, b, into_a, 2, 15);
        op(a, into_b, into_b, 2, 15);
        EXPECT_TRUE(same(into_a, separate));
        EXPECT_TRUE(same(into_b, separate));
    }
    for (const auto op : {real_add, real_sub}) {
        real_pair separate{}, x = real_part(a);
        op(real_part(a), real_part(b), separate, 2, 15);
        op(x, real_part(b), x, 2, 15);
        EXPECT_EQ(x.r, separate.r);
        EXPECT_EQ(x.rx, separate.rx);
    }
}

TEST(adders, each_complex_adder_announces_its_shift_once_in_decimal)
{
    armed_console con;
    con.out.hex = true;  // left hexadecimal by an earlier butterfly
    const cmplx a{0.5f, 0.25f, 16384, 8192};
    cmplx out{};
    real_pair p{};
    real_add(real_part(a), imag_part(a), p, 2, 15);  // the real adders never announce
    real_sub(real_part(a), imag_part(a), p, 2, 15);
    EXPECT_EQ(con.text(), "");
    for (int k = 0; k < 3; ++k) {
        cmplx_add(a, a, out, 2, 15);
        cmplx_sub(a, a, out, 2, 15);
    }
    EXPECT_EQ(con.text(), "fixed-point adder, shift = 15\nfixed-point adder, shift = 15\n");
    EXPECT_FALSE(con.out.hex);
    EXPECT_EQ(console_capture::pauses, 0);
}

TEST(adders, shift_follows_the_format)
{
    armed_console con;
    cmplx out{};
    cmplx_sub({0, 0, 32767, 0}, {0, 0, -1, 0}, out, 1, 15);
    EXPECT_EQ(out.rx, -32768);
    EXPECT_EQ(con.text(), "fixed-point adder, shift = 16\n");
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <unistd.h>

#include "fixed/adders.h"
#include "fixed/datapath_state.h"
#include "fixed/multipliers.h"
#include "tests/fixed/armed_console.h"

namespace {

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
    datapath_state s = silent_datapath_state();
    datapath_scope scope(s);
    const struct {
        bool doubled;
        int32_t a, b, product;
    } cases[] = {
        {false, 16384, 16384, 8192},
        {false, 32767, 32767, 32766},
        {false, -1, 1, -1},             // -2^-30 truncates toward minus infinity
        {false, -32768, -32768, -32768},  // +1.0 wraps to -1.0
        {false, 30274, 16384, 15137},   // the partial products of the worked example
        {false, -12540, 8192, -3135},
        {false, -12540, 16384, -6270},
        {false, 30274, 8192, 7568},
        {true, 16384, 16384, 16384},
        {true, 4096, -12540, -3135},
        {true, 32767, 32767, -4},       // 65532 wrapped
        {true, -32768, -32768, 0},      // 65536 wrapped
        {true, -1, 1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ((c.doubled ? fixed_mul_x2 : fixed_mul)(c.a, c.b, 1, 15), c.product)
            << c.a << " * " << c.b << (c.doubled ? " doubled" : "");
}

TEST(multipliers, three_multiply_product_worked_example_step_by_step)
{
    datapath_state s = silent_datapath_state();
    datapath_scope scope(s);
    const real_pair wr = real_part(w1), wi = imag_part(w1), xr = real_part(x0), xi = imag_part(x0);
    real_pair d1, d1h, p1, d2, d2h, p2, re, d3, d3h, p3, im;
    real_sub(xr, xi, d1, 2, 15);
    d1h = d1;
    real_halve(d1h);
    real_mul_x2(d1h, wi, p1, 1, 15);
    real_sub(wr, wi, d2, 2, 15);
    d2h = d2;
    real_halve(d2h);
    real_mul_x2(xr, d2h, p2, 1, 15);
    real_add(p1, p2, re, 2, 15);
    real_add(wr, wi, d3, 2, 15);
    d3h = d3;
    real_halve(d3h);
    real_mul_x2(xi, d3h, p3, 1, 15);
    real_add(p1, p3, im, 2, 15);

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
    cmplx_mul_3(w1, x0, out, 1, 15);
    EXPECT_TRUE(same(out, {0.557610571f, 0.0396281704f, 18272, 1298}));
    cmplx_mul(w1, x0, out, 1, 15, 0);
    EXPECT_TRUE(same(out, {0.557610571f, 0.0396281704f, 18272, 1298}));
}

TEST(multipliers, four_multiply_product_worked_example)
{
    datapath_state s = silent_datapath_state();
    datapath_scope scope(s);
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
        cmplx_mul_4(w1, c.x, out, 1, 15);
        EXPECT_TRUE(same(out, c.product)) << out.r << " " << out.i << " " << out.rx << " " << out.ix;
        cmplx_mul(w1, c.x, out, 1, 15, 1);
        EXPECT_TRUE(same(out, c.product));
    }
}

TEST(multipliers, unity_phase_factor_reproduces_the_data_value)
{
    datapath_state s = silent_datapath_state();
    datapath_scope scope(s);
    cmplx out{};
    cmplx_mul_3({1.0f, -0.0f, 32768, 0}, x0, out, 1, 15);
    EXPECT_TRUE(same(out, x0));
    // 32767 / 2^15 is a little under one: both images lose their last bit.
    cmplx_mul_3({1.0f, -0.0f, 32767, 0}, x0, out, 1, 15);
    EXPECT_TRUE(same(out, {0.5f, 0.25f, 16383, 8191}));
}

TEST(multipliers, output_may_be_an_operand)
{
    datapath_state s = silent_datapath_state();
    datapath_scope scope(s);
    for (const int alg : {0, 1}) {
        cmplx separate{}, into_x = x0, into_w = w1;
        cmplx_mul(w1, x0, separate, 1, 15, alg);
        cmplx_mul(w1, into_x, into_x, 1, 15, alg);
        cmplx_mul(into_w, x0, into_w, 1, 15, alg);
        EXPECT_TRUE(same(into_x, separate)) << alg;
        EXPECT_TRUE(same(into_w, separate)) << alg;
    }
}

TEST(multipliers, three_multiply_traps_on_an_imaginary_part_of_plus_one)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float wi;
        int32_t wix;
        bool traps;
    } cases[] = {{1.0f, 32767, true}, {nan, 0, true}, {-1.0f, -32768, false}, {0.999f, 32735, false}};
    for (const auto& c : cases) {
        console_capture con;
        cmplx out{};
        cmplx_mul_3({0.0f, c.wi, 0, c.wix}, x0, out, 1, 15);
        EXPECT_EQ(con.text(), c.traps ? "*****************trap in cmplx_mul_3\n" : "") << c.wi;
        EXPECT_EQ(console_capture::pauses, c.traps ? 1 : 0) << c.wi;
    }

    // The product is still formed: j * (0.5 + 0.25j), worked through the
    // five adders and three doubling multipliers by hand.
    console_capture con;
    cmplx out{};
    cmplx_mul_3({0.0f, 1.0f, 0, 32767}, x0, out, 1, 15);
    EXPECT_TRUE(same(out, {-0.25f, 0.5f, -8193, 16382}));
}

TEST(multipliers, four_multiply_traps_outside_minus_one_to_one)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        cmplx x;  // times w = 1
        const char* text;
    } cases[] = {
        {{1.0f, 0.0f, 32767, 0}, "trap in cmplx_mul_4(): real part of product = 1\n"},
        {{-1.0f, 0.0f, -32768, 0}, ""},
        {{-1.0000001f, 0.0f, -32768, 0}, "trap in cmplx_mul_4(): real part of product = -1\n"},
        {{1.5f, 0.0f, 0, 0}, "trap in cmplx_mul_4(): real part of product = 1.5\n"},
        {{0.999f, -1.0f, 0, 0}, ""},
        {{0.0f, 1.0f, 0, 32767}, "trap in cmplx_mul_4(): imag. part of product = 1\n"},
        {{2.0f, -3.0f, 0, 0}, "trap in cmplx_mul_4(): real part of product = 2\n"
                              "trap in cmplx_mul_4(): imag. part of product = -3\n"},
    };
    for (const auto& c : cases) {
        console_capture con;
        cmplx out{};
        cmplx_mul_4({1.0f, 0.0f, 32767, 0}, c.x, out, 1, 15);
        const std::string t = con.text();
        EXPECT_EQ(t, c.text);
        EXPECT_EQ(console_capture::pauses, static_cast<int>(std::count(t.begin(), t.end(), '\n')));
        EXPECT_EQ(out.r, c.x.r);  // a trap leaves the product as computed
        EXPECT_EQ(out.i, c.x.i);
    }

    // Not a number fails both tests.
    console_capture con;
    cmplx out{};
    cmplx_mul_4({1.0f, 0.0f, 32767, 0}, {nan, 0.0f, 0, 0}, out, 1, 15);
    const std::string t = con.text();
    EXPECT_EQ(t.find("trap in cmplx_mul_4(): real part of product = "), 0u) << t;
    EXPECT_NE(t.find("\ntrap in cmplx_mul_4(): imag. part of product = "), std::string::npos) << t;
    EXPECT_EQ(console_capture::pauses, 2);
}

TEST(multipliers, announcements_once_each_and_one_algorithm_message)
{
    armed_console con;
    con.out.hex = true;
    cmplx out{};
    cmplx_mul(w1, x0, out, 1, 15, 0);
    cmplx_mul(w1, x0, out, 1, 15, 1);  // switching prints no second algorithm message
    cmplx_mul(w1, x0, out, 1, 15, 0);
    cmplx_mul(w1, x0, out, 1, 15, 1);
    EXPECT_EQ(con.text(),
              "using 3-multiply 5-add algorithm for all complex products\n"
              "fixed-point multiplier, shift = 16\n"   // the doubling multiplier of the 3-multiply product
              "fixed-point multiplier, shift = 16\n");  // the plain one of the 4-multiply product
    EXPECT_EQ(console_capture::pauses, 2);
    EXPECT_FALSE(con.out.hex);
}

TEST(multipliers, first_algorithm_message_names_the_four_multiply_product)
{
    armed_console con;
    cmplx out{};
    cmplx_mul(w1, x0, out, 1, 15, 1);
    cmplx_mul(w1, x0, out, 1, 15, 0);
    EXPECT_EQ(con.text(),
              "using 4-multiply 2-add algorithm for all complex products\n"
              "fixed-point multiplier, shift = 16\n"
              "fixed-point multiplier, shift = 16\n");
}

TEST(multipliers, unknown_selector_is_fatal_on_the_console)
{
    EXPECT_EXIT(
        {
            ::dup2(2, 1);  // the console's text, where the death test can see it
            datapath_state s = console_datapath_state();
            s.pause = [] {};
            datapath_scope scope(s);
            cmplx out{};
            cmplx_mul(w1, x0, out, 1, 15, 0);  // earlier valid calls do not matter
            cmplx_mul(w1, x0, out, 1, 15, 2);
        },
        ::testing::ExitedWithCode(1), "using 3-multiply[^\n]*\n.*cmplx_mul\\(\\): unrecognized multiplication algorithm\n");
}

TEST(multipliers, unknown_selector_in_a_silent_state_is_flagged)
{
    console_capture con;
    cmplx out = x0;
    cmplx_mul(w1, x0, out, 1, 15, -1);
    EXPECT_TRUE(con.s.bad_selector);
    EXPECT_TRUE(same(out, x0));
    EXPECT_EQ(con.text(), "cmplx_mul(): unrecognized multiplication algorithm\n");
}

}  // namespace

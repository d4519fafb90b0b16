/*
 * Checks the scalar building blocks of the fixed-point arithmetic against results worked out by
 * hand: the two float quantisers, the way back to floating point, halving, the integer logarithm,
 * wrapping and the right shift. Most tests run a table of inputs and expected words through one
 * function and print the input on a mismatch. The tests share no changing state, so they can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "fixed/values.h"

namespace {

// One step of a 15-fraction-bit word. It is a power of two, so 2.5f * lsb15 is exact and really is
// a tie between 2 and 3.
constexpr float lsb15 = 1.0f / 32768.0f;

// The two expected words differ where x * 2^15 leaves 17 bits: 2.5 gives 81920, which to_fixed
// wraps to 81920 - 131072 = -49152 and to_fixed_input keeps.
struct quantiser_case {
    float x;
    int32_t fixed;  // to_fixed with (1, 15)
    int32_t input;  // to_fixed_input with 15 fraction bits
};

// Images worked out by hand from x * 2^15, rounded half away from zero.
const quantiser_case quantiser_cases[] = {
    {0.5f, 16384, 16384},
    {1.0f, 32767, 32767},             // +1.0 saturates in both
    {-1.0f, -32768, -32768},
    {0.9238795042037964f, 30274, 30274},    // cos(pi/8): 30273.68
    {-0.3826834261417389f, -12540, -12540},  // -sin(pi/8): -12539.77
    {1.5f, 49152, 49152},              // inside 17 bits
    {-1.5f, -49152, -49152},
    {2.5f, -49152, 81920},             // 81920 wraps to 17 bits only in to_fixed
    {0.999985f, 32767, 32767},         // 32767.51 rounds to 32768 first
    {1.0000305f, 32769, 32769},        // above +1.0: not clamped
    {2.5f * lsb15, 3, 3},
    {-2.5f * lsb15, -3, -3},
    {2.49f * lsb15, 2, 2},
    {-0.4f * lsb15, 0, 0},
    {0.0f, 0, 0},
    {-0.0f, 0, 0},
};

TEST(values, quantisers_round_half_away_saturate_one_and_wrap_as_stated)
{
    for (const auto& c : quantiser_cases) {
        EXPECT_EQ(to_fixed(c.x, 15, 1), c.fixed) << c.x;
        EXPECT_EQ(to_fixed_input(c.x, 15), c.input) << c.x;
    }
}

TEST(values, to_fixed_saturates_the_top_of_its_own_format)
{
    // (2, 15): +2.0 is the value that cannot be held; +1.0 now can.
    EXPECT_EQ(to_fixed(1.0f, 15, 2), 32768);
    // 2.0 * 2^15 = 65536 is one past the top and is pulled back to 65535, while -65536 can be held
    // and stays as it is.
    EXPECT_EQ(to_fixed(2.0f, 15, 2), 65535);
    EXPECT_EQ(to_fixed(-2.0f, 15, 2), -65536);
    // (1, 8): 8 fraction bits, 10-bit wrap.
    EXPECT_EQ(to_fixed(0.5f, 8, 1), 128);
    EXPECT_EQ(to_fixed(1.0f, 8, 1), 255);
    // Only the image of the format's own top is pulled back. 2.0 * 2^8 = 512 lies beyond it, so it
    // wraps in 10 bits, which hold -512 to 511, to -512.
    EXPECT_EQ(to_fixed(2.0f, 8, 1), -512);
}

// Converting NaN or an out-of-range value to an integer is undefined in C++, so the quantisers
// must settle these inputs before they convert: NaN becomes 0, and to_fixed_input stops at the
// ends of int32_t.
TEST(values, quantisers_are_defined_outside_their_range)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(to_fixed_input(nan, 15), 0);
    EXPECT_EQ(to_fixed(nan, 15, 1), 0);
    EXPECT_EQ(to_fixed_input(inf, 15), INT32_MAX);
    EXPECT_EQ(to_fixed_input(-inf, 15), INT32_MIN);
    EXPECT_EQ(to_fixed_input(1e10f, 15), INT32_MAX);
    EXPECT_EQ(to_fixed_input(-1e10f, 15), INT32_MIN);
    // to_fixed still ends in its 17-bit register.
    for (const float x : {inf, -inf, 1e10f, -1e10f, 65536.0f}) {
        // Only the range of a 17-bit word is checked here, not which word comes out.
        const int32_t v = to_fixed(x, 15, 1);
        EXPECT_GE(v, -65536) << x;
        EXPECT_LE(v, 65535) << x;
    }
}

TEST(values, to_float_is_exact)
{
    EXPECT_EQ(to_float(-32768, 15), -1.0);
    EXPECT_EQ(to_float(1, 15), 3.0517578125e-05);
    EXPECT_EQ(to_float(32768, 15), 1.0);
    EXPECT_EQ(to_float(65535, 15), 1.999969482421875);
    EXPECT_EQ(to_float(-1, 15), -3.0517578125e-05);
    EXPECT_EQ(to_float(3, 1), 1.5);
    // The value is 2 - 2^-30 and needs 31 significant bits. A float holds 24 and would round it to
    // 2.0, so the result has to be carried in double precision.
    EXPECT_EQ(to_float(0x7fffffff, 30), 1.9999999990686774);
}

TEST(values, halving_shifts_toward_minus_infinity_and_does_not_wrap)
{
    struct {
        cmplx in, out;
    } const cases[] = {
        {{1.0f, -0.75f, 65535, -1}, {0.5f, -0.375f, 32767, -1}},
        {{-3.0f, 0.0f, 7, -7}, {-1.5f, 0.0f, 3, -4}},
        {{0.0f, -3.0f, -7, 7}, {0.0f, -1.5f, -4, 3}},
        {{0.0f, 0.0f, -1, 1}, {0.0f, 0.0f, -1, 0}},
        {{0.25f, 2.0f, -65536, 131071}, {0.125f, 1.0f, -32768, 65535}},
        {{0.0f, 0.0f, INT32_MIN, INT32_MAX}, {0.0f, 0.0f, INT32_MIN / 2, INT32_MAX / 2}},
    };
    for (const auto& c : cases) {
        cmplx v = c.in;
        // The float parts halve exactly, while the integer parts shift: -7 becomes -4, where a
        // division would give -3, and -1 stays -1. 131071 gives 65535, so the input is not wrapped
        // to 17 bits first.
        cmplx_halve(v);
        EXPECT_EQ(v.r, c.out.r);
        EXPECT_EQ(v.i, c.out.i);
        EXPECT_EQ(v.rx, c.out.rx);
        EXPECT_EQ(v.ix, c.out.ix);

        // The real-only form must agree with the real half of cmplx_halve on the same input.
        real_pair p = real_part(c.in);
        real_halve(p);
        EXPECT_EQ(p.r, c.out.r);
        EXPECT_EQ(p.rx, c.out.rx);
    }
}

// Zero and negative inputs have no logarithm and are defined to give 0; 17 to 31 all give 4.
TEST(values, ilog2_is_floor_log2_and_zero_below_two)
{
    const struct {
        int32_t n, log;
    } cases[] = {{0, 0}, {1, 0}, {-8, 0}, {INT32_MIN, 0}, {2, 1}, {3, 1}, {16, 4}, {17, 4}, {31, 4}, {32, 5}, {INT32_MAX, 30}};
    for (const auto& c : cases)
        EXPECT_EQ(ilog2(c.n), c.log) << c.n;
}

// In 17 bits, bit 16 is the sign: 65536 reads as -65536, and 131072 has no low bits left and gives
// 0. A width of 32 must return the value unchanged.
TEST(values, wrap_keeps_the_low_bits_sign_extended)
{
    const struct {
        int32_t v;
        int bits;
        int32_t wrapped;
    } cases[] = {
        {65535, 17, 65535},   {65536, 17, -65536}, {-65536, 17, -65536}, {-65537, 17, 65535},
        {131072, 17, 0},      {32768, 16, -32768}, {-32769, 16, 32767},  {INT32_MIN, 32, INT32_MIN},
        {INT32_MAX, 32, INT32_MAX}, {-1, 32, -1},  {INT32_MAX, 17, -1},   {INT32_MIN, 17, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrap_to(c.v, c.bits), c.wrapped) << c.v << " to " << c.bits;
}

TEST(values, shift_right_rounds_negative_values_down)
{
    EXPECT_EQ(shift_right(int32_t{-7}, 1), -4);
    EXPECT_EQ(shift_right(int32_t{-1}, 15), -1);
    EXPECT_EQ(shift_right(int32_t{-32769}, 15), -2);
    // The 64-bit form has to keep the bits above 32: -3 * 2^40 over 2^41 is -1.5, which rounds
    // down to -2.
    EXPECT_EQ(shift_right(int64_t{-3} * (int64_t{1} << 40), 41), -2);
}

}  // namespace

/*
 * Checks the exact text given to integers and floating-point values. The integer forms take a flag
 * that picks hexadecimal, while the floating-point forms have one notation each. Expected strings
 * are compared whole, so digits, signs and exponent width are all fixed here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "formats/text_forms.h"

namespace {

// Hexadecimal shows the 32-bit two's complement pattern, lower case, with neither prefix nor
// padding: -5 is 2^32 - 5, or fffffffb.
TEST(text_forms, signed_form_in_both_bases)
{
    const struct {
        int32_t v;
        const char* dec;
        const char* hex;
    } cases[] = {
        {0, "0", "0"},
        {32768, "32768", "8000"},
        {-5, "-5", "fffffffb"},
        {-16384, "-16384", "ffffc000"},
        {-16384 & 0xffff, "49152", "c000"},
        {3844, "3844", "f04"},  // a 16-bit pattern below 0x1000: no leading zero
        {-1, "-1", "ffffffff"},
        {INT32_MIN, "-2147483648", "80000000"},
        {INT32_MAX, "2147483647", "7fffffff"},
        {0xabcdef, "11259375", "abcdef"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signed_form(c.v, false), c.dec);
        EXPECT_EQ(signed_form(c.v, true), c.hex);
    }
}

// Values with the top bit set must stay positive in decimal: 2147483648 gets no minus sign.
TEST(text_forms, unsigned_form_in_both_bases)
{
    const struct {
        uint32_t v;
        const char* dec;
        const char* hex;
    } cases[] = {
        {0, "0", "0"},
        {32, "32", "20"},
        {15, "15", "f"},
        {4294967295u, "4294967295", "ffffffff"},
        {2147483648u, "2147483648", "80000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unsigned_form(c.v, false), c.dec);
        EXPECT_EQ(unsigned_form(c.v, true), c.hex);
    }
}

// The notation is like printf's %g but with at least three exponent digits, and negative zero
// loses its sign. Ties go away from zero: 0.001953125 ends in 0.00195313, where rounding to even
// would give 0.00195312. The notation is chosen after rounding: 999999.5 becomes 1000000, whose
// exponent 6 is past the last fixed one, so it prints as 1e+006.
TEST(text_forms, float_form_general_notation_six_digits)
{
    const struct {
        float v;
        const char* text;
    } cases[] = {
        {0.5f, "0.5"},
        {1.0f, "1"},
        {-1.5f, "-1.5"},
        {-0.70710677f, "-0.707107"},
        {0.001953125f, "0.00195313"},  // an exact half rounds away from zero
        {0.0001f, "0.0001"},           // exponent -4: still fixed notation
        {0.000030517578125f, "3.05176e-005"},
        {1234567.0f, "1.23457e+006"},
        {-0.0f, "0"},
        {0.0f, "0"},
        {0.00001f, "1e-005"},
        {123456.0f, "123456"},           // exponent 5: fixed notation, no point
        {999999.5f, "1e+006"},           // rounding carries into the exponent
        {100.0f, "100"},
        {-0.0956708565f, "-0.0956709"},
        {1.0f / 3.0f, "0.333333"},
        {2.0f / 3.0f, "0.666667"},
        {1e-30f, "1e-030"},
        {3.4028235e38f, "3.40282e+038"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(float_form(c.v), c.text) << c.text;
}

// There are always six decimals, trailing zeros included, and negative zero prints without a sign.
// Ties go away from zero here too: 0.0078125 gives 0.007813, where rounding to even would give
// 0.007812.
TEST(text_forms, fixed_form_six_decimals)
{
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {0.5, "0.500000"},
        {-1.0, "-1.000000"},
        {0.0, "0.000000"},
        {-0.0, "0.000000"},
        {0.000030517578125, "0.000031"},
        {-0.000152587890625, "-0.000153"},
        {0.0078125, "0.007813"},  // an exact half at the seventh decimal
        {0.999969482421875, "0.999969"},
        {-1.999969482421875, "-1.999969"},
        {0.9999996, "1.000000"},  // rounding carries into the integer digit
        {123.4567891, "123.456789"},
        {2.0, "2.000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fixed_form(c.v), c.text) << c.text;
}

}  // namespace

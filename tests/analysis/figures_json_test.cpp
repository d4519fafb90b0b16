/*
 * Checks that figures written to JSON carry nine significant digits, and that a record refilled in
 * place reads the same as a new one. Finite values go through json_number and must match
 * through_printf bit for bit; infinities and NaN must come out as strings and null. The second
 * test makes its record once and overwrites it for one frame after another, so anything left over
 * from the frame before shows up in the dump.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

#include "analysis/figures_json.h"

namespace {

// The nine-digit rounding as the C library does it: printf's %.9g read back
// by strtod.
double through_printf(double v)
{
    // The longest output is 16 characters, as in -1.79769313e+308. That rounding of the largest
    // double goes downwards, so strtod reads it back without overflow.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return std::strtod(buf, nullptr);
}

}  // namespace

TEST(json_number, nine_digits_as_printf_and_strtod_give_them)
{
    std::mt19937_64 g(18);
    // 123456789.5 and 1234567895.0 are exact ties at the ninth digit, so the tie rule has to agree
    // too; 9.9999999949999e-5 stops just short of carrying into 1e-4.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  0.99993896484375,
                                  123456789.5,
                                  1234567895.0,
                                  9.9999999949999e-5,
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max()};
    // Every exponent, random significands; and figures of the usual sizes.
    for (int k = 0; k < 200000; ++k) {
        const double v = std::bit_cast<double>(g());
        if (std::isfinite(v))
            values.push_back(v);
        values.push_back(std::uniform_real_distribution<double>(-200, 200)(g));
    }
    for (double v : values) {
        const figures_json_value j = json_number(v);
        ASSERT_TRUE(j.is_number_float()) << v;
        // Bits are compared because 0.0 == -0.0 holds and would hide a lost sign.
        ASSERT_EQ(std::bit_cast<uint64_t>(j.get<double>()), std::bit_cast<uint64_t>(through_printf(v))) << v;
    }
    EXPECT_TRUE(json_number(std::nan("")).is_null());
    EXPECT_EQ(json_number(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(json_number(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(frame_figures_json, filled_in_place_as_made_whole)
{
    // One record through frames of every kind of value: a member goes from
    // number to null to string and back, as a frame's figures may.
    constexpr double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const error_figures kinds[] = {{71.25, 0.75, -0.03125, 0.0625, 0.99993896484375},
                                   {inf, 0, 0, 0, nan},
                                   {-inf, 1e300, -1e-300, 5e-324, 1.0},
                                   {3.14159265358979, 2.5, 1.0 / 3, -2.0 / 3, 1.0000001}};
    figures_json_value record;
    make_frame_figures_json(record);
    for (const error_figures& a : kinds)
        for (const error_figures& b : kinds) {
            frame_accuracy f{};
            f.fixed = a;
            f.flt = b;
            update_frame_figures_json(record, f);
            // Text is compared because JSON equality treats 1 and 1.0 as the same number.
            EXPECT_EQ(record.dump(), frame_figures_json(f).dump());
        }
}

/*
 * Checks how numbers are read from text, first one string at a time and then as a sequence of
 * tokens from a stream. Both ways report a status beside the value, which separates text that is
 * no number from a number too large to accept.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "formats/input_file.h"

namespace {

constexpr number_status ok = number_status::ok;
constexpr number_status bad = number_status::not_a_number;
constexpr number_status range = number_status::out_of_range;

TEST(input_number, grammar_and_rounding)
{
    // Magnitudes must stay below 65536 after rounding to float. Floats just under 65536 are 1/256
    // apart, so 65535.999 is nearest to 65536 itself and is refused, while 65535.5 is held
    // exactly.
    const struct {
        const char* text;
        number_status status;
        float value;  // the nearest float, as the compiler rounds the literal
    } cases[] = {
        {"1.5", ok, 1.5f},
        {"-0.25", ok, -0.25f},
        {"+3", ok, 3.0f},
        {".5", ok, 0.5f},
        {"5.", ok, 5.0f},
        {"1e-3", ok, 1e-3f},
        {"2.5E+1", ok, 25.0f},
        {"0.1", ok, 0.1f},
        {"-0", ok, -0.0f},
        {"0.70710678118654752", ok, 0.70710678118654752f},
        {"65535.5", ok, 65535.5f},
        {"65536", range, 0},
        {"-65536", range, 0},
        {"65535.999", range, 0},  // rounds to 65536 in single precision
        {"1e10", range, 0},
        {"1e", bad, 0},
        {"e5", bad, 0},
        {".", bad, 0},
        {"1.2.3", bad, 0},
        {"--1", bad, 0},
        {"0x10", bad, 0},
        {"nan", bad, 0},
        {"inf", bad, 0},
        {"1,5", bad, 0},
        {"", bad, 0},
    };
    for (const auto& c : cases) {
        // 42 is a marker: a refused text must leave the caller's value untouched.
        float v = 42.0f;
        EXPECT_EQ(parse_number(c.text, v), c.status) << c.text;
        EXPECT_EQ(v, c.status == ok ? c.value : 42.0f) << c.text;
    }
}

TEST(input_number, reads_white_space_separated_numbers_to_the_end)
{
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs(" 1.5\n\t-2e-1 x7 3\n", f);
    // The C library requires a reposition between writing and reading on the same stream.
    std::rewind(f);
    float v = 0;
    std::string text;
    EXPECT_EQ(read_number(f, v, text), ok);
    EXPECT_EQ(v, 1.5f);
    EXPECT_EQ(read_number(f, v, text), ok);
    EXPECT_EQ(v, -0.2f);
    // A bad token is used up and handed back in text, so the next call goes on with the 3 after
    // it.
    EXPECT_EQ(read_number(f, v, text), bad);
    EXPECT_EQ(text, "x7");
    EXPECT_EQ(read_number(f, v, text), ok);
    EXPECT_EQ(v, 3.0f);
    EXPECT_EQ(read_number(f, v, text), number_status::end_of_file);
    std::fclose(f);
}

}  // namespace

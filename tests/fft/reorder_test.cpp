#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "fft/reorder.h"
#include "tests/fft/console_capture.h"

namespace {

using index16 = std::array<uint32_t, 16>;

index16 identity()
{
    index16 v{};
    for (uint32_t k = 0; k < 16; ++k)
        v[k] = k;
    return v;
}

// Base-4 digit reversal of a 16-point index, worked out digit by digit:
// k = 4a + b goes to 4b + a.
uint32_t digit_reversed(uint32_t k) { return 4 * (k % 4) + k / 4; }

// Record k carries k in all four fields, so a record that moved shows where
// it came from and fields that separated show at once.
std::array<cmplx, 16> numbered_records()
{
    std::array<cmplx, 16> d{};
    for (int k = 0; k < 16; ++k)
        d[k] = cmplx{static_cast<float>(k), static_cast<float>(-k), 100 + k, -100 - k};
    return d;
}

void expect_natural_from_digit_reversed(const std::array<cmplx, 16>& d)
{
    for (uint32_t k = 0; k < 16; ++k) {
        const int from = static_cast<int>(digit_reversed(k));
        EXPECT_EQ(d[k].r, static_cast<float>(from)) << k;
        EXPECT_EQ(d[k].i, static_cast<float>(-from)) << k;
        EXPECT_EQ(d[k].rx, 100 + from) << k;
        EXPECT_EQ(d[k].ix, -100 - from) << k;
    }
}

TEST(reorder, index_sequences_of_sixteen_points)
{
    index16 v = identity();
    bit_reverse(v.data(), 16);
    EXPECT_EQ(v, (index16{0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15}));
    digit_swap(v.data(), 16);
    EXPECT_EQ(v, (index16{0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}));
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(v[k], digit_reversed(k));
}

TEST(reorder, bit_reverse_of_shorter_lengths)
{
    struct case_t {
        uint32_t n;
        std::array<uint32_t, 8> expected;
    };
    const case_t cases[] = {
        {2, {0, 1}},
        {4, {0, 2, 1, 3}},
        {8, {0, 4, 2, 6, 1, 5, 3, 7}},
    };
    for (const case_t& c : cases) {
        std::array<uint32_t, 8> v{};
        for (uint32_t k = 0; k < c.n; ++k)
            v[k] = k;
        bit_reverse(v.data(), c.n);
        EXPECT_EQ(v, c.expected) << c.n;
    }
}

TEST(reorder, digit_swap_exchanges_the_bits_of_each_base4_digit)
{
    // 0b01 <-> 0b10 in each digit, 0b00 and 0b11 stay.
    index16 v{0b0001, 0b0010, 0b0011, 0b0100, 0b1000, 0b1100, 0b0110, 0b1001, 0b1111};
    digit_swap(v.data(), 16);
    EXPECT_EQ(v, (index16{0b0010, 0b0001, 0b0011, 0b1000, 0b0100, 0b1100, 0b1001, 0b0110, 0b1111}));
}

TEST(reorder, address_generator_exchanges_the_counter_digits)
{
    console_capture con;
    const int32_t selector[4] = {2, 3, 0, 1};
    for (uint32_t c = 0; c < 16; ++c) {
        EXPECT_EQ(con.s.agen_counter, c);
        EXPECT_EQ(agen_permute(selector, c, 4), static_cast<int32_t>(digit_reversed(c)));
        EXPECT_EQ(reorder_agen(), static_cast<int32_t>(digit_reversed(c)));
    }
    EXPECT_EQ(con.s.agen_counter, 0u);  // one full turn of the 4-bit counter
    // A shorter selector list leaves the upper bits 0.
    EXPECT_EQ(agen_permute(selector, 0b0111, 2), 0b01);
}

TEST(reorder, swaps_pairs_and_keeps_the_diagonal_and_agrees_twice)
{
    console_capture con;
    for (int pass = 0; pass < 2; ++pass) {
        std::array<cmplx, 16> d = numbered_records();
        reorder(d.data(), 16);
        expect_natural_from_digit_reversed(d);
        const int stay[] = {0, 5, 10, 15};
        for (int k : stay)
            EXPECT_EQ(d[k].rx, 100 + k);
        const int pairs[][2] = {{1, 4}, {2, 8}, {3, 12}, {6, 9}, {7, 13}, {11, 14}};
        for (const auto& p : pairs) {
            EXPECT_EQ(d[p[0]].rx, 100 + p[1]);
            EXPECT_EQ(d[p[1]].rx, 100 + p[0]);
        }
        EXPECT_EQ(con.s.agen_counter, 0u) << pass;
    }
    // The generator agreed at every position of both passes.
    EXPECT_EQ(con.text(), "");
    EXPECT_EQ(console_capture::pauses, 0);
}

TEST(reorder, generator_one_step_ahead_is_reported_at_every_position)
{
    console_capture con;
    con.s.agen_counter = 1;
    std::array<cmplx, 16> d = numbered_records();
    reorder(d.data(), 16);

    // Position k takes index digit_reversed(k); the generator answers for
    // counter k + 1.
    std::string expected;
    for (uint32_t k = 0; k < 16; ++k) {
        const char* hex = "0123456789abcdef";
        expected += "reorder(): fpga address generator failure\n";
        expected += "actual index = ";
        expected += hex[digit_reversed(k)];
        expected += "\tfpga address generator value = ";
        expected += hex[digit_reversed((k + 1) % 16)];
        expected += '\n';
    }
    const std::string t = con.text();
    EXPECT_EQ(t, expected);
    // The same lines written out: output 0 reads index 0 while the generator
    // gives 4, output 1 reads 4 against 8, output 3 reads 12 (c) against 1.
    const std::string first_two =
        "reorder(): fpga address generator failure\n"
        "actual index = 0\tfpga address generator value = 4\n"
        "reorder(): fpga address generator failure\n"
        "actual index = 4\tfpga address generator value = 8\n";
    EXPECT_EQ(t.compare(0, first_two.size(), first_two), 0);
    EXPECT_NE(t.find("actual index = c\tfpga address generator value = 1\n"), std::string::npos);
    EXPECT_EQ(console_capture::pauses, 16);
    // The permutation follows the index buffer, never the generator.
    expect_natural_from_digit_reversed(d);
    EXPECT_EQ(con.s.agen_counter, 1u);
    EXPECT_TRUE(con.out.hex);  // the base switched for the report stays
}

}  // namespace

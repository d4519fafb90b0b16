#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fft/datapath.h"
#include "fft/reorder.h"
#include "tests/fixed/recording_events.h"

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
    address_generator agen = make_address_generator(16);
    ASSERT_EQ(agen.bits, 4);
    EXPECT_EQ(std::vector<int32_t>(agen.selector, agen.selector + 4), (std::vector<int32_t>{2, 3, 0, 1}));
    for (uint32_t c = 0; c < 16; ++c) {
        EXPECT_EQ(agen.counter, c);
        EXPECT_EQ(agen_permute(agen.selector, c, 4), static_cast<int32_t>(digit_reversed(c)));
        EXPECT_EQ(reorder_agen(agen), static_cast<int32_t>(digit_reversed(c)));
    }
    EXPECT_EQ(agen.counter, 0u);  // one full turn of the 4-bit counter
    // A shorter selector list leaves the upper bits 0.
    EXPECT_EQ(agen_permute(agen.selector, 0b0111, 2), 0b01);
}

// The base-4 digits of k, least significant first, reversed by hand.
uint32_t digits_reversed(uint32_t k, uint32_t n)
{
    uint32_t r = 0;
    for (uint32_t m = n; m > 1; m /= 4) {
        r = r * 4 + k % 4;
        k /= 4;
    }
    return r;
}

TEST(reorder, generator_and_reordering_agree_at_every_position_of_every_length)
{
    // At 64 points the counter has six bits and the selector reverses its
    // three digits; the four-bit generator of 16 points would not serve.
    const std::vector<int32_t> selector64 = {4, 5, 2, 3, 0, 1};
    const address_generator agen64 = make_address_generator(64);
    EXPECT_EQ(std::vector<int32_t>(agen64.selector, agen64.selector + 6), selector64);
    for (uint32_t n = min_points; n <= max_points; n *= 4) {
        SCOPED_TRACE(n);
        std::vector<uint32_t> index(n);
        reorder_index(index.data(), n);
        address_generator agen = make_address_generator(n);
        EXPECT_EQ(1u << agen.bits, n);
        uint32_t disagree = 0;
        for (uint32_t k = 0; k < n; ++k) {
            EXPECT_EQ(index[k], digits_reversed(k, n)) << k;
            disagree += static_cast<uint32_t>(reorder_agen(agen)) != index[k];
            EXPECT_EQ(index[index[k]], k) << "digit reversal is its own inverse";
        }
        EXPECT_EQ(disagree, 0u);
        EXPECT_EQ(agen.counter, 0u);
    }
}

TEST(reorder, swaps_pairs_and_keeps_the_diagonal_and_agrees_twice)
{
    recording_events ev;
    address_generator agen = make_address_generator(16);
    for (int pass = 0; pass < 2; ++pass) {
        std::array<cmplx, 16> d = numbered_records();
        index16 index{};
        std::array<cmplx, 16> tmp{};
        reorder_checked(ev, agen, d.data(), 16, index.data(), tmp.data());
        expect_natural_from_digit_reversed(d);
        const int stay[] = {0, 5, 10, 15};
        for (int k : stay)
            EXPECT_EQ(d[k].rx, 100 + k);
        const int pairs[][2] = {{1, 4}, {2, 8}, {3, 12}, {6, 9}, {7, 13}, {11, 14}};
        for (const auto& p : pairs) {
            EXPECT_EQ(d[p[0]].rx, 100 + p[1]);
            EXPECT_EQ(d[p[1]].rx, 100 + p[0]);
        }
        EXPECT_EQ(agen.counter, 0u) << pass;
    }
    // The generator agreed at every position of both passes.
    EXPECT_TRUE(ev.heard.empty());
}

TEST(reorder, generator_one_step_ahead_is_reported_at_every_position)
{
    recording_events ev;
    address_generator agen = make_address_generator(16);
    agen.counter = 1;
    std::array<cmplx, 16> d = numbered_records();
    index16 index{};
    std::array<cmplx, 16> tmp{};
    reorder_checked(ev, agen, d.data(), 16, index.data(), tmp.data());

    // Position k takes index digit_reversed(k); the generator answers for
    // counter k + 1: output 0 reads 0 while the generator gives 4, output 3
    // reads 12 against 1.
    std::vector<std::string> expected;
    for (uint32_t k = 0; k < 16; ++k)
        expected.push_back("address " + std::to_string(digit_reversed(k)) + " " +
                           std::to_string(digit_reversed((k + 1) % 16)));
    EXPECT_EQ(ev.heard, expected);
    EXPECT_EQ(expected[0], "address 0 4");
    EXPECT_EQ(expected[3], "address 12 1");
    // The permutation follows the index buffer, never the generator.
    expect_natural_from_digit_reversed(d);
    EXPECT_EQ(agen.counter, 1u);
}

}  // namespace

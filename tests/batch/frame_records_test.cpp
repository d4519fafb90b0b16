/*
 * Checks the text line written for a batch frame and the count of two's complement bits a value
 * needs. The record test builds frames with frame_of and passes them all through a single
 * frame_record, so a field or list entry left over from one frame would show up in the next line.
 * Each line is compared as text with a JSON object built afresh from the same frame. The bit test
 * walks both ends of the range at each width from 2 to 64.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "batch/frame_records.h"
#include "batch/vector_files.h"

namespace {

using json = nlohmann::ordered_json;

batch_frame frame_of(uint64_t index, stimulus_kind kind, std::vector<uint32_t> adders, std::vector<uint32_t> multipliers,
                     int32_t exponent)
{
    batch_frame f;
    f.index = index;
    f.from_stimulus = true;
    f.kind = kind;
    // Twice the list's length, so that a count and a length cannot be confused: four adder
    // butterflies give 8 wraps.
    f.adder_wraps = static_cast<uint32_t>(2 * adders.size());
    f.multiplier_wraps = static_cast<uint32_t>(multipliers.size());
    f.adder_wrap_butterflies = std::move(adders);
    f.multiplier_wrap_butterflies = std::move(multipliers);
    f.exponent = exponent;
    return f;
}

}  // namespace

TEST(frame_record, one_record_filled_in_for_every_frame_reads_as_each_frame_made_whole)
{
    // Lists that grow, shrink to nothing and grow again; every kind's name.
    const batch_frame frames[] = {
        frame_of(0, stimulus_kind::random, {}, {}, 4),
        frame_of(1, stimulus_kind::overflow, {0, 3, 7, 11}, {2}, 6),
        frame_of(2, stimulus_kind::impulse, {5}, {}, 0),
        frame_of(std::numeric_limits<uint64_t>::max(), stimulus_kind::corners, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, -3),
        frame_of(4, stimulus_kind::tone, {1, 2}, {3, 4}, 2),
    };
    frame_record r(true, true, false);
    for (const batch_frame& f : frames) {
        std::string line;
        write_frame_record(r, f, nullptr, line);
        // ordered_json keeps insertion order, so the order of the keys here is part of the
        // comparison.
        const json expected = {{"frame", f.index},
                               {"stimulus", stimulus_name(f.kind)},
                               {"wrapped", f.adder_wraps + f.multiplier_wraps != 0},
                               {"adder_wraps", f.adder_wraps},
                               {"multiplier_wraps", f.multiplier_wraps},
                               {"adder_butterflies", f.adder_wrap_butterflies},
                               {"multiplier_butterflies", f.multiplier_wrap_butterflies},
                               {"exponent", f.exponent}};
        EXPECT_EQ(line, expected.dump() + "\n");
    }
}

TEST(bits_needed, the_fewest_twos_complement_bits)
{
    // b bits hold -2^(b-1) to 2^(b-1) - 1, and the next values out need b + 1.
    EXPECT_EQ(bits_needed_wide(0), 1);
    EXPECT_EQ(bits_needed_wide(-1), 1);
    for (int b = 2; b <= 64; ++b) {
        // Unsigned shifts keep bit 63 well defined at b = 64. For b = 3 the bits from 2 upwards
        // are set, which reads as -4.
        const int64_t low = static_cast<int64_t>(uint64_t{1} << (b - 1) | ~uint64_t{0} << (b - 1));  // -2^(b-1)
        const int64_t high = static_cast<int64_t>((uint64_t{1} << (b - 1)) - 1);                   // 2^(b-1) - 1
        EXPECT_EQ(bits_needed_wide(low), b) << b;
        EXPECT_EQ(bits_needed_wide(high), b) << b;
        // At 64 bits, low - 1 and high + 1 would overflow int64_t.
        if (b < 64) {
            EXPECT_EQ(bits_needed_wide(low - 1), b + 1) << b;
            EXPECT_EQ(bits_needed_wide(high + 1), b + 1) << b;
        }
    }
    EXPECT_EQ(bits_needed(std::numeric_limits<int32_t>::min()), 32);
    EXPECT_EQ(bits_needed(-32768), 16);
    EXPECT_EQ(bits_needed(32768), 17);
}

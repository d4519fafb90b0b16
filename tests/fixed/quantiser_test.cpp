// The input quantiser's lane form against the plain one (double precision,
// fixed/values.h) on every float bit pattern: all 2^32 of them with the
// datapath's 15 fraction bits, on every core; every 97th with other widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <thread>
#include <vector>

#include "fixed/lanes.h"
#include "fixed/values.h"

namespace {

using lanes = frame_lanes<4, 7>;
constexpr int width = lanes::count;

constexpr uint64_t none = uint64_t{1} << 32;

// The first pattern of [from, to) (in steps of `step`) whose lane form
// differs, or none.
uint64_t first_difference(uint64_t from, uint64_t to, uint64_t step, int fbits)
{
    for (uint64_t p = from; p < to; p += width * step) {
        lanes::real x;
        uint32_t bits[width];
        for (int j = 0; j < width; ++j) {
            bits[j] = static_cast<uint32_t>(std::min(p + static_cast<uint64_t>(j) * step, to - 1));
            x[j] = std::bit_cast<float>(bits[j]);
        }
        const lanes::word fast = quantise_input_lanes<lanes::word>(x, fbits);
        for (int j = 0; j < width; ++j)
            if (fast[j] != to_fixed_input(std::bit_cast<float>(bits[j]), fbits))
                return bits[j];
    }
    return none;
}

// Every pattern in steps of `step`, shared out among the cores.
uint64_t first_difference_everywhere(uint64_t step, int fbits)
{
    const uint64_t all = none;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t slice = (all / threads + width * step) / (width * step) * (width * step);
    std::vector<uint64_t> found(threads, all);
    {
        std::vector<std::jthread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                const uint64_t from = std::min(all, t * slice), to = std::min(all, from + slice);
                if (from < to)
                    found[t] = first_difference(from, to, step, fbits);
            });
    }
    for (uint64_t f : found)
        if (f != all)
            return f;
    return all;
}

TEST(quantiser_lanes, EveryFloatAsThePlainFormWithFifteenFractionBits)
{
    const uint64_t f = first_difference_everywhere(1, 15);
    ASSERT_EQ(f, uint64_t{1} << 32) << "float bits " << f << " (" << std::bit_cast<float>(static_cast<uint32_t>(f))
                                     << "): " << to_fixed_input(std::bit_cast<float>(static_cast<uint32_t>(f)), 15);
}

TEST(quantiser_lanes, OtherWidthsOnEveryNinetySeventhFloat)
{
    for (int fbits : {1, 7, 11, 17, 23, 30}) {
        const uint64_t f = first_difference_everywhere(97, fbits);
        EXPECT_EQ(f, uint64_t{1} << 32) << fbits << " fraction bits, float bits " << f;
    }
}

// The corners by name: ties either way, +1.0, the ends of the words, NaN.
TEST(quantiser_lanes, Corners)
{
    const float x[8] = {2.5f / 32768, -2.5f / 32768, 1.0f, -1.0f, 65536.0f, -65536.0f, __builtin_nanf(""), -0.0f};
    const int32_t want[8] = {3, -3, 32767, -32768, INT32_MAX, INT32_MIN, 0, 0};
    for (int j0 = 0; j0 < 8; j0 += width) {
        lanes::real v;
        for (int j = 0; j < width; ++j)
            v[j] = x[j0 + j];
        const lanes::word q = quantise_input_lanes<lanes::word>(v, 15);
        for (int j = 0; j < width; ++j)
            EXPECT_EQ(q[j], want[j0 + j]) << x[j0 + j];
    }
}

}  // namespace

// The input quantiser's lane form against the plain one (double precision,
// fixed/values.h) on every float bit pattern: all 2^32 of them with the
// datapath's 15 fraction bits, on every core; every 97th with other widths;
// in this unit and in the unit of every kernel the processor runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "fft/many_frames.h"
#include "fixed/lanes.h"
#include "fixed/values.h"

namespace {

// The lane form of this unit (built with the test's flags), 4 lanes.
using lanes = frame_lanes<4, 7>;
constexpr int width = lanes::count;
constexpr lane_quantiser in_this_unit = quantise_lane_blocks<lanes>;

constexpr uint64_t none = uint64_t{1} << 32;
constexpr std::size_t batch = 4096;  // a multiple of every kernel's lanes

// The first pattern of [from, to) (in steps of `step`) whose lane form
// differs, or none.
uint64_t first_difference(lane_quantiser quantise, uint64_t from, uint64_t to, uint64_t step, int fbits)
{
    std::vector<uint32_t> bits(batch);
    std::vector<float> x(batch);
    std::vector<int32_t> fast(batch);
    for (uint64_t p = from; p < to; p += batch * step) {
        for (std::size_t j = 0; j < batch; ++j) {
            bits[j] = static_cast<uint32_t>(std::min(p + j * step, to - 1));
            x[j] = std::bit_cast<float>(bits[j]);
        }
        quantise(x.data(), fast.data(), batch, fbits);
        for (std::size_t j = 0; j < batch; ++j)
            if (fast[j] != to_fixed_input(x[j], fbits))
                return bits[j];
    }
    return none;
}

// Every pattern in steps of `step`, shared out among the cores.
uint64_t first_difference_everywhere(lane_quantiser quantise, uint64_t step, int fbits)
{
    const uint64_t all = none;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t slice = (all / threads + batch * step) / (batch * step) * (batch * step);
    std::vector<uint64_t> found(threads, all);
    {
        std::vector<std::jthread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                const uint64_t from = std::min(all, t * slice), to = std::min(all, from + slice);
                if (from < to)
                    found[t] = first_difference(quantise, from, to, step, fbits);
            });
    }
    for (uint64_t f : found)
        if (f != all)
            return f;
    return all;
}

TEST(quantiser_lanes, EveryFloatAsThePlainFormWithFifteenFractionBits)
{
    const uint64_t f = first_difference_everywhere(in_this_unit, 1, 15);
    ASSERT_EQ(f, uint64_t{1} << 32) << "float bits " << f << " (" << std::bit_cast<float>(static_cast<uint32_t>(f))
                                     << "): " << to_fixed_input(std::bit_cast<float>(static_cast<uint32_t>(f)), 15);
}

TEST(quantiser_lanes, OtherWidthsOnEveryNinetySeventhFloat)
{
    for (int fbits : {1, 7, 11, 17, 23, 30}) {
        const uint64_t f = first_difference_everywhere(in_this_unit, 97, fbits);
        EXPECT_EQ(f, uint64_t{1} << 32) << fbits << " fraction bits, float bits " << f;
    }
}

// The form each kernel's unit builds with its own flags (an instruction set
// may have a form of its own), as the frames entering its lanes meet it.
class quantiser_kernel : public testing::TestWithParam<lane_isa> {};

TEST_P(quantiser_kernel, EveryFloatAsThePlainForm)
{
    const lane_kernel kernel = kernel_of(GetParam());
    if (!lane_isa_runs(GetParam())) {
        std::printf("[ NOT RUN  ] %s lanes' quantiser: this processor (or this build) does not run them; not tested "
                    "here\n",
                    kernel.name);
        return;
    }
    const uint64_t f = first_difference_everywhere(kernel.quantise, 1, 15);
    ASSERT_EQ(f, none) << kernel.name << ": float bits " << f << " ("
                       << std::bit_cast<float>(static_cast<uint32_t>(f))
                       << "): " << to_fixed_input(std::bit_cast<float>(static_cast<uint32_t>(f)), 15);
    for (int fbits : {0, 1, 7, 11, 17, 23, 30}) {
        const uint64_t g = first_difference_everywhere(kernel.quantise, 97, fbits);
        EXPECT_EQ(g, none) << kernel.name << ", " << fbits << " fraction bits, float bits " << g;
    }
}

INSTANTIATE_TEST_SUITE_P(every_kernel, quantiser_kernel, testing::ValuesIn(lane_isas),
                         [](const testing::TestParamInfo<lane_isa>& p) { return std::string(kernel_of(p.param).name); });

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

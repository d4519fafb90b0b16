#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fft/datapath.h"
#include "fft/plan.h"

namespace {

TEST(datapath_config, points_must_be_a_power_of_4_from_16_to_4096)
{
    const uint32_t refused[] = {0, 1, 2, 4, 8, 12, 32, 48, 100, 128, 512, 2048, 8192, 16384, 65536,
                                1u << 31, UINT32_MAX};
    for (uint32_t n : refused) {
        const datapath_error e = check_datapath(datapath_config{n});
        EXPECT_EQ(e.fault, datapath_fault::points) << n;
        EXPECT_EQ(e.message, "points: " + std::to_string(n) + " is not a power of 4 from 16 to 4096");
        // and no plan is built: the one given stays as it was
        fft_plan plan;
        plan.points = 7;
        EXPECT_TRUE(build_plan(datapath_config{n}, plan));
        EXPECT_EQ(plan.points, 7u);
        EXPECT_TRUE(plan.phase_table.empty());
    }
    EXPECT_FALSE(check_datapath(datapath_config{}));
    EXPECT_EQ(datapath_config{}.points, 16u);
}

struct plan_shape {
    uint32_t points, ranks, butterflies, address_bits;
};

TEST(build_plan, every_supported_length)
{
    const plan_shape shapes[] = {
        {16, 2, 8, 4}, {64, 3, 48, 6}, {256, 4, 256, 8}, {1024, 5, 1280, 10}, {4096, 6, 6144, 12},
    };
    for (const plan_shape& s : shapes) {
        SCOPED_TRACE(s.points);
        fft_plan plan;
        ASSERT_FALSE(build_plan(datapath_config{s.points}, plan));
        EXPECT_EQ(plan.config.points, s.points);
        EXPECT_EQ(plan.points, s.points);
        EXPECT_EQ(plan.ranks, s.ranks);
        EXPECT_EQ(plan.butterflies, s.butterflies);
        EXPECT_EQ(plan.schedule.size(), s.butterflies);
        ASSERT_EQ(plan.phase_table.size(), s.points);
        ASSERT_EQ(plan.permutation.size(), s.points);

        // Natural output k comes from the position whose base-4 digits are
        // those of k reversed.
        for (uint32_t k = 0; k < s.points; ++k) {
            uint32_t reversed = 0, v = k;
            for (uint32_t d = 0; d < s.address_bits / 2; ++d, v >>= 2)
                reversed = (reversed << 2) | (v & 3);
            EXPECT_EQ(plan.permutation[k], reversed) << k;
        }

        // Each part of W^k within half an LSB (and the float's own rounding)
        // of cos and -sin of 2 pi k / N; +1.0 held as 32767, except W^0's
        // real part, the exact 32768 of the multiply-by-one correction.
        for (uint32_t k = 0; k < s.points; ++k) {
            const double a = 6.283185307179586476925 * k / s.points;
            const cmplx& w = plan.phase_table[k];
            const double want[2] = {std::cos(a) * 32768, -std::sin(a) * 32768};
            const int32_t got[2] = {w.rx, w.ix};
            for (int part = 0; part < 2; ++part) {
                if (k == 0 && part == 0) {
                    EXPECT_EQ(got[0], 32768);
                } else if (want[part] > 32767.5) {
                    EXPECT_EQ(got[part], 32767) << k;
                } else {
                    EXPECT_LE(std::fabs(got[part] - want[part]), 0.501) << k << " part " << part;
                }
            }
            EXPECT_NEAR(w.r, std::cos(a), 6e-8) << k;
            EXPECT_NEAR(w.i, -std::sin(a), 6e-8) << k;
        }
        EXPECT_EQ(plan.phase_table[s.points / 4].ix, -32768);    // -j
        EXPECT_EQ(plan.phase_table[3 * s.points / 4].ix, 32767);  // +j, saturated
    }
}

// The depth-first order runs every butterfly of the schedule once, each after the
// butterflies that last wrote its four points (found here by simulating the
// points' writers, not from the order's construction), and keeps a quarter's
// later ranks together: at 1024 points the first 64 butterflies after rank 0
// touch only the first quarter of the points.
TEST(depth_first_order, respects_every_butterflys_inputs)
{
    for (uint32_t n : {16u, 64u, 256u, 1024u, 4096u}) {
        SCOPED_TRACE(n);
        fft_plan plan;
        ASSERT_FALSE(build_plan(datapath_config{n}, plan));
        const std::vector<uint32_t> order = depth_first_order(n);
        ASSERT_EQ(order.size(), plan.schedule.size());
        std::vector<int> seen(plan.schedule.size(), 0);
        std::vector<uint32_t> rank_of_writer(n, UINT32_MAX);  // the rank that last wrote each point
        for (uint32_t b : order) {
            ASSERT_LT(b, plan.schedule.size());
            ++seen[b];
            const butterfly_site& site = plan.schedule[b];
            for (uint32_t j = 0; j < 4; ++j) {
                const uint32_t point = site.i0 + j * site.stride;
                ASSERT_LT(point, n);
                // Rank r reads what rank r - 1 wrote, and nothing later.
                EXPECT_EQ(rank_of_writer[point] + 1, site.rank) << "butterfly " << b << ", point " << point;
                rank_of_writer[point] = site.rank;
            }
        }
        for (std::size_t b = 0; b < seen.size(); ++b)
            EXPECT_EQ(seen[b], 1) << "butterfly " << b;
        if (n == 1024) {
            for (std::size_t k = n / 4; k < n / 4 + 64; ++k) {
                const butterfly_site& site = plan.schedule[order[k]];
                EXPECT_LT(site.i0 + 3 * site.stride, n / 4) << k;
            }
        }
    }
}

}  // namespace

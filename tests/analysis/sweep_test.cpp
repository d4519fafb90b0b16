#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "analysis/sweep.h"

namespace {

// Two frames that put one value v into one product of rank 0, with the wrap
// threshold worked out by hand from the 3-multiply product's registers.
struct hand_frame {
    const char* name;
    int at[4];         // samples carrying +v, +v, -v, -v
    int32_t re, im;    // v in units of the amplitude's quantised value a
    double threshold;  // the largest amplitude that does not wrap
};

const hand_frame hand_frames[] = {
    // Samples 2, 10 against 6, 14 give output 2 of butterfly 2 the value
    // a - ja, multiplied by W^4 = -j = (0, -32768). The first product is
    // ((xr - xi) >> 1) * wi >> 14, that is -(2a >> 1) * 2 in a 16-bit
    // register: it fits for 2a <= 32768 and wraps above, so at every
    // amplitude above one half.
    {"difference times W^4", {2, 10, 6, 14}, 1, -1, 0.5},
    // Samples 1, 9 against 5, 13 give output 2 of butterfly 1 the real
    // value a, multiplied by W^2 = (23170, -23170). The second product is
    // xr * ((wr - wi) >> 1) >> 14 = a * 23170 >> 14: it wraps once
    // a * 23170 >= 2^29, from a = 23171 (amplitude 0.70711) on.
    {"real part times W^2", {1, 9, 5, 13}, 1, 0, 0.7072},
};

}  // namespace

TEST(run_sweep, wrap_thresholds_of_hand_worked_frames)
{
    for (const hand_frame& h : hand_frames) {
        SCOPED_TRACE(h.name);
        const sweep_source source = [&h](double amplitude, std::span<cmplx> f) {
            for (cmplx& v : f)
                v = cmplx{0, 0, 0, 0};
            const int32_t a = to_fixed_input(static_cast<float>(amplitude), 15);
            for (int k = 0; k < 4; ++k) {
                const int32_t sign = k < 2 ? 1 : -1, rx = sign * h.re * a, ix = sign * h.im * a;
                f[h.at[k]] = cmplx{static_cast<float>(to_float(rx, 15)), static_cast<float>(to_float(ix, 15)), rx, ix};
            }
        };
        const std::vector<sweep_point> sweep = run_sweep(3, 16, source);
        ASSERT_EQ(sweep.size(), 20u);
        for (const sweep_point& p : sweep) {
            SCOPED_TRACE(p.amplitude);
            const bool wraps = p.amplitude > h.threshold;
            EXPECT_EQ(p.frames, 3u);
            EXPECT_EQ(p.wrapped, wraps ? 3u : 0u);
            EXPECT_EQ(wrap_fraction(p), wraps ? 1.0 : 0.0);
            EXPECT_EQ(p.fixed_sqnr_db.count, wraps ? 0u : 3u);
        }
        EXPECT_DOUBLE_EQ(sweep.front().amplitude, 0.05);
        EXPECT_DOUBLE_EQ(sweep.back().amplitude, 1.0);
        EXPECT_DOUBLE_EQ(largest_clean_amplitude(sweep), std::floor(h.threshold * 20) / 20);
    }
}

// Uniform frames stay inside the amplitude, carry quantised float images
// and fill the range (a seed gives one sequence).
TEST(uniform_source, frames_within_amplitude)
{
    const sweep_source a = uniform_source(5), b = uniform_source(5);
    double largest = 0;
    for (int frame = 0; frame < 200; ++frame) {
        cmplx fa[16], fb[16];
        a(0.25, std::span<cmplx>(fa));
        b(0.25, std::span<cmplx>(fb));
        for (int n = 0; n < 16; ++n) {
            EXPECT_EQ(fa[n].rx, fb[n].rx);
            EXPECT_LE(std::abs(fa[n].rx), 8192);
            EXPECT_EQ(fa[n].r, static_cast<float>(fa[n].rx / 32768.0));
            largest = std::fmax(largest, std::abs(fa[n].rx));
        }
    }
    EXPECT_GT(largest, 8100);
}

TEST(run_sweep_spilled, the_spreads_of_the_sweep_in_memory)
{
    // The spilled sweep finds its medians by radix selection over a file;
    // the one in memory sorts. Both see the same frames from one seed, at
    // odd and even counts, and points that wrap in part and in whole.
    const std::string dir = ::testing::TempDir();
    datapath_config config;
    config.points = 64;
    for (std::size_t frames : {1u, 2u, 257u, 2000u}) {
        SCOPED_TRACE(frames);
        const std::vector<sweep_point> in_memory = run_sweep(frames, config, uniform_source(99));
        std::vector<sweep_point> spilled;
        std::string error;
        ASSERT_TRUE(run_sweep_spilled(frames, config, uniform_source(99), dir, 2, spilled, error)) << error;
        ASSERT_EQ(spilled.size(), in_memory.size());
        bool some_wrapped = false;
        for (std::size_t k = 0; k < spilled.size(); ++k) {
            const sweep_point &a = spilled[k], &b = in_memory[k];
            some_wrapped = some_wrapped || b.wrapped;
            EXPECT_EQ(a.frames, b.frames);
            EXPECT_EQ(a.wrapped, b.wrapped);
            for (const auto& [x, y] :
                 {std::pair{a.fixed_sqnr_db, b.fixed_sqnr_db}, std::pair{a.float_sqnr_db, b.float_sqnr_db}}) {
                EXPECT_EQ(x.count, y.count);
                // bit for bit, NaN (no clean frame) included
                EXPECT_EQ(std::memcmp(&x.min, &y.min, sizeof x.min), 0) << x.min << " " << y.min;
                EXPECT_EQ(std::memcmp(&x.median, &y.median, sizeof x.median), 0) << x.median << " " << y.median;
                EXPECT_EQ(std::memcmp(&x.mean, &y.mean, sizeof x.mean), 0) << x.mean << " " << y.mean;
            }
        }
        EXPECT_TRUE(some_wrapped || frames < 100);
    }
    std::string error;
    std::vector<sweep_point> none;
    EXPECT_FALSE(run_sweep_spilled(3, config, uniform_source(1), dir + "/no such directory", 1, none, error));
    EXPECT_NE(error.find("no such directory"), std::string::npos) << error;
}

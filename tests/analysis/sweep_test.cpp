#include <gtest/gtest.h>

#include <cmath>

#include "analysis/sweep.h"

// Samples 1, 9 of +a and 5, 13 of -a put a purely real a into output 2 of
// rank 0's butterfly 1, whose phase factor is W^2 = (23170, -23170). The
// 3-multiply product forms xr * (wr - wi), that is rx * 23170 >> 14 in a
// 16-bit register: it wraps once rx * 23170 >= 2^29, from rx = 23171
// (amplitude 0.70711) on. So the grid is clean up to 0.70 and every frame
// wraps from 0.75.
TEST(run_sweep, wrap_threshold_of_a_hand_worked_frame)
{
    const frame_source source = [](double amplitude, cmplx* f) {
        for (int n = 0; n < 16; ++n)
            f[n] = cmplx{0, 0, 0, 0};
        const int32_t a = to_fixed_input(static_cast<float>(amplitude), 15);
        for (int n : {1, 9})
            f[n] = cmplx{static_cast<float>(to_float(a, 15)), 0, a, 0};
        for (int n : {5, 13})
            f[n] = cmplx{static_cast<float>(to_float(-a, 15)), 0, -a, 0};
    };
    const std::vector<sweep_point> sweep = run_sweep(3, source);
    ASSERT_EQ(sweep.size(), 20u);
    for (const sweep_point& p : sweep) {
        SCOPED_TRACE(p.amplitude);
        const bool wraps = p.amplitude > 0.7072;
        EXPECT_EQ(p.frames, 3u);
        EXPECT_EQ(p.wrapped, wraps ? 3u : 0u);
        EXPECT_EQ(wrap_fraction(p), wraps ? 1.0 : 0.0);
        EXPECT_EQ(p.fixed_sqnr_db.count, wraps ? 0u : 3u);
    }
    EXPECT_DOUBLE_EQ(sweep.front().amplitude, 0.05);
    EXPECT_DOUBLE_EQ(sweep.back().amplitude, 1.0);
    EXPECT_DOUBLE_EQ(largest_clean_amplitude(sweep), 0.70);
}

// Uniform frames stay inside the amplitude, carry quantised float images
// and fill the range (a seed gives one sequence).
TEST(uniform_source, frames_within_amplitude)
{
    const frame_source a = uniform_source(5), b = uniform_source(5);
    double largest = 0;
    for (int frame = 0; frame < 200; ++frame) {
        cmplx fa[16], fb[16];
        a(0.25, fa);
        b(0.25, fb);
        for (int n = 0; n < 16; ++n) {
            EXPECT_EQ(fa[n].rx, fb[n].rx);
            EXPECT_LE(std::abs(fa[n].rx), 8192);
            EXPECT_EQ(fa[n].r, static_cast<float>(fa[n].rx / 32768.0));
            largest = std::fmax(largest, std::abs(fa[n].rx));
        }
    }
    EXPECT_GT(largest, 8100);
}

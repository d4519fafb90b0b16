#include <gtest/gtest.h>

#include <array>

#include "fft/butterfly.h"
#include "fixed/datapath_state.h"

namespace {

struct core_case {
    const char* name;
    std::array<cmplx, 4> x;
    std::array<cmplx, 4> y;
};

// Worked examples of the core. An impulse in x0 reaches every output as x0/4:
// the fixed-point image halved twice, one bit per adder stage, so the
// truncation makes +1 vanish and keeps -1. x1.ix = 0x4000 is j/2 at input 1:
// the four outputs are j/8, 1/8, -j/8 and -1/8 (the twiddles of a 4-point DFT).
const core_case core_cases[] = {
    {"impulse in x0",
     {{{0.5f, -0.25f, 0x4000, -0x2000}, {}, {}, {}}},
     {{{0.125f, -0.0625f, 0x1000, -0x800},
       {0.125f, -0.0625f, 0x1000, -0x800},
       {0.125f, -0.0625f, 0x1000, -0x800},
       {0.125f, -0.0625f, 0x1000, -0x800}}}},
    {"x0.rx = 1 truncates to 0", {{{0, 0, 1, 0}, {}, {}, {}}}, {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}}},
    {"x0.rx = -1 stays -1",
     {{{0, 0, -1, 0}, {}, {}, {}}},
     {{{0, 0, -1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}}}},
    {"x1.ix = 0x4000",
     {{{}, {0, 0.5f, 0, 0x4000}, {}, {}}},
     {{{0, 0.125f, 0, 0x1000}, {0.125f, 0, 0x1000, 0}, {0, -0.125f, 0, -0x1000}, {-0.125f, 0, -0x1000, 0}}}},
    // The 4-point DFT by hand, y0 = (x0 + x1 + x2 + x3)/4,
    // y1 = (x0 - j x1 - x2 + j x3)/4, y2 = (x0 - x1 + x2 - x3)/4,
    // y3 = (x0 + j x1 - x2 - j x3)/4, for x = (0.5, 0.25j, -0.25, 0.125 - 0.125j):
    //   y0 = (0.5 + 0.25j - 0.25 + 0.125 - 0.125j)/4   = (0.375 + 0.125j)/4
    //   y1 = (0.5 + 0.25 + 0.25 + 0.125 + 0.125j)/4    = (1.125 + 0.125j)/4
    //   y2 = (0.5 - 0.25j - 0.25 - 0.125 + 0.125j)/4   = (0.125 - 0.125j)/4
    //   y3 = (0.5 - 0.25 + 0.25 - 0.125 - 0.125j)/4    = (0.375 - 0.125j)/4
    // Every intermediate sum is even in units of 2^-15, so no halving truncates.
    {"four distinct samples",
     {{{0.5f, 0, 16384, 0}, {0, 0.25f, 0, 8192}, {-0.25f, 0, -8192, 0}, {0.125f, -0.125f, 4096, -4096}}},
     {{{0.09375f, 0.03125f, 3072, 1024},
       {0.28125f, 0.03125f, 9216, 1024},
       {0.03125f, -0.03125f, 1024, -1024},
       {0.09375f, -0.03125f, 3072, -1024}}}},
};

TEST(radix4_core, worked_examples)
{
    datapath_state s = silent_datapath_state();
    datapath_scope scope(s);
    for (const core_case& c : core_cases) {
        std::array<cmplx, 4> y{};
        radix4_core(c.x[0], c.x[1], c.x[2], c.x[3], y[0], y[1], y[2], y[3]);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(y[k].r, c.y[k].r) << c.name << " y" << k;
            EXPECT_EQ(y[k].i, c.y[k].i) << c.name << " y" << k;
            EXPECT_EQ(y[k].rx, c.y[k].rx) << c.name << " y" << k;
            EXPECT_EQ(y[k].ix, c.y[k].ix) << c.name << " y" << k;
        }
    }
    EXPECT_EQ(s.adder_wraps, 0u);
}

}  // namespace

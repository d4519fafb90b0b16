#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fft/butterfly.h"
#include "tests/fixed/recording_events.h"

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
    silent_events ev;
    wrap_tally w;
    for (const core_case& c : core_cases) {
        std::array<cmplx, 4> y{};
        radix4_core(ev, w, c.x[0], c.x[1], c.x[2], c.x[3], y[0], y[1], y[2], y[3]);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(y[k].r, c.y[k].r) << c.name << " y" << k;
            EXPECT_EQ(y[k].i, c.y[k].i) << c.name << " y" << k;
            EXPECT_EQ(y[k].rx, c.y[k].rx) << c.name << " y" << k;
            EXPECT_EQ(y[k].ix, c.y[k].ix) << c.name << " y" << k;
        }
    }
    EXPECT_FALSE(has_wraps(w));
}

// The order a traced butterfly reports in, which the console's trace and the
// announcements of the first butterfly follow: inputs, the three adders of
// the first stage (and the real subtractor, which tells nothing), the stage
// boundary, the four adders of the second, the core outputs, then each
// product's algorithm and its three doubling multipliers, then the products.
TEST(radix4_butterfly, a_traced_butterfly_reports_in_the_order_of_its_datapath)
{
    recording_events ev;
    wrap_tally w;
    std::array<cmplx, 4> d = core_cases[4].x;
    const cmplx unity{1.0f, -0.0f, 32768, 0};
    ASSERT_EQ(radix4_butterfly(ev, w, d.data(), 0, 1, 2, 3, unity, unity, unity, 1, 0), datapath_status::ok);
    std::vector<std::string> expected = {"inputs", "cmplx_add (2, 15)", "cmplx_sub (2, 15)", "cmplx_add (2, 15)",
                                         "core stage", "cmplx_add (2, 15)", "cmplx_sub (2, 15)",
                                         "cmplx_add (2, 15)", "cmplx_sub (2, 15)", "core outputs"};
    for (int k = 0; k < 3; ++k) {
        expected.push_back("algorithm 0");
        expected.insert(expected.end(), 3, "fixed_mul_x2 (1, 15)");
    }
    expected.push_back("products");
    EXPECT_EQ(ev.heard, expected);
    // W^0 = 32768 multiplies exactly: the stored outputs are the core's.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(d[k].rx, core_cases[4].y[k].rx) << k;

    // Untraced (any value but 1), the same run reports only the units it uses.
    recording_events quiet;
    d = core_cases[4].x;
    radix4_butterfly(quiet, w, d.data(), 0, 1, 2, 3, unity, unity, unity, 2, 0);
    expected.erase(expected.begin());
    expected.erase(expected.begin() + 8);
    expected.pop_back();
    EXPECT_EQ(quiet.heard, expected);
}

TEST(radix4_butterfly, a_bad_product_selector_stops_it_with_nothing_stored)
{
    recording_events ev;
    wrap_tally w;
    std::array<cmplx, 4> d = core_cases[4].x;
    const cmplx unity{1.0f, -0.0f, 32768, 0};
    EXPECT_EQ(radix4_butterfly(ev, w, d.data(), 0, 1, 2, 3, unity, unity, unity, 1, 7),
              datapath_status::bad_product_selector);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(d[k].rx, core_cases[4].x[k].rx) << k;
        EXPECT_EQ(d[k].ix, core_cases[4].x[k].ix) << k;
    }
    // The trace stops with the core outputs: no product and no last lines.
    ASSERT_FALSE(ev.heard.empty());
    EXPECT_EQ(ev.heard.back(), "core outputs");
}

}  // namespace

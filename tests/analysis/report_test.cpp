#include <gtest/gtest.h>

#include <limits>

#include "analysis/report.h"
#include "analysis/svg_plot.h"

TEST(nice_ticks, steps_of_one_two_five)
{
    struct tick_case {
        double lo, hi;
        int wanted;
        std::vector<double> want;
    };
    const tick_case cases[] = {
        {0, 1, 5, {0, 0.2, 0.4, 0.6, 0.8, 1.0}},
        {-20, 70, 6, {-20, 0, 20, 40, 60}},
        {-0.5, 15.5, 8, {0, 2, 4, 6, 8, 10, 12, 14}},
    };
    for (const tick_case& c : cases) {
        const std::vector<double> got = nice_ticks(c.lo, c.hi, c.wanted);
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(got[k], c.want[k], 1e-12);
    }
}

// One-decibel bins from the floor of the lowest to the highest finite
// SQNR; error-free frames counted apart, wrapped frames not at all.
TEST(sqnr_histogram, bins_of_one_decibel)
{
    accuracy_batch batch;
    const double inf = std::numeric_limits<double>::infinity();
    struct entry {
        double sqnr;
        bool wrapped;
    };
    for (const entry e : {entry{60.2, false}, {60.7, false}, {61.5, false}, {63.0, false}, {inf, false}, {5, true}}) {
        frame_accuracy f{};
        f.wrapped = e.wrapped;
        f.fixed.sqnr_db = e.sqnr;
        add_frame(batch, "k", f);
    }
    const histogram h = sqnr_histogram(batch);
    EXPECT_EQ(h.edges, (std::vector<double>{60, 61, 62, 63, 64}));
    EXPECT_EQ(h.counts, (std::vector<double>{2, 1, 0, 1}));
    EXPECT_EQ(h.error_free, 1u);
}

TEST(svg_escape, markup_characters)
{
    EXPECT_EQ(svg_escape("a<b & \"c\">"), "a&lt;b &amp; &quot;c&quot;&gt;");
}

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/aggregate.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double not_a_number = std::numeric_limits<double>::quiet_NaN();

// A frame of 16 bins with no error in any.
frame_accuracy no_error()
{
    frame_accuracy f{};
    f.fixed_error.assign(16, {});
    f.float_error.assign(16, {});
    return f;
}

frame_accuracy with_sqnr(double sqnr, bool wrapped)
{
    frame_accuracy f = no_error();
    f.wrapped = wrapped;
    f.fixed.sqnr_db = f.flt.sqnr_db = f.ideal.sqnr_db = sqnr;
    return f;
}

}  // namespace

TEST(spread_of, order_statistics)
{
    struct spread_case {
        std::vector<double> values;
        spread want;
    };
    const spread_case cases[] = {
        {{3, 1, 2}, {3, 1, 2, 2}},
        {{4, 1, 3, 2}, {4, 1, 2.5, 2.5}},
        {{5, not_a_number, 1}, {2, 1, 3, 3}},         // NaN takes no part
        {{70, inf, 60}, {3, 60, 70, inf}},  // an error-free frame counts as the best
    };
    for (const spread_case& c : cases) {
        const spread s = spread_of(c.values);
        EXPECT_EQ(s.count, c.want.count);
        EXPECT_EQ(s.min, c.want.min);
        EXPECT_EQ(s.median, c.want.median);
        EXPECT_EQ(s.mean, c.want.mean);
    }
    const spread none = spread_of({not_a_number});
    EXPECT_EQ(none.count, 0u);
    EXPECT_TRUE(std::isnan(none.min) && std::isnan(none.median) && std::isnan(none.mean));
}

// Wrapped frames are counted per kind and kept out of every figure, the
// per-bin error and the choice of the worst frame.
TEST(summarise, wrapped_frames_are_counted_apart)
{
    accuracy_batch batch;
    add_frame(batch, "tone", with_sqnr(70, false));
    frame_accuracy wrapped = with_sqnr(-30, true);
    wrapped.fixed_error[0] = {1000, 1000};  // a wrapped frame's error must not show
    add_frame(batch, "random", wrapped);
    add_frame(batch, "random", with_sqnr(60, false));
    add_frame(batch, "tone", with_sqnr(50, false));
    add_frame(batch, "random", with_sqnr(64, false));

    const std::vector<kind_summary> s = summarise(batch);
    ASSERT_EQ(s.size(), 3u);
    struct want_case {
        const char* kind;
        std::size_t frames, wrapped;
        double min, median, mean;
    };
    const want_case want[] = {{"tone", 2, 0, 50, 60, 60}, {"random", 3, 1, 60, 62, 62}, {"all", 5, 1, 50, 62, 61}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(s[k].kind, want[k].kind);
        EXPECT_EQ(s[k].frames, want[k].frames);
        EXPECT_EQ(s[k].wrapped, want[k].wrapped);
        EXPECT_EQ(s[k].fixed.sqnr_db.min, want[k].min);
        EXPECT_EQ(s[k].fixed.sqnr_db.median, want[k].median);
        EXPECT_EQ(s[k].fixed.sqnr_db.mean, want[k].mean);
    }
    EXPECT_EQ(worst_frame(batch), 3u);
    EXPECT_EQ(bin_errors_of(batch, image::fixed).max_abs[0], 0);

    accuracy_batch all_wrapped;
    add_frame(all_wrapped, "overflow", with_sqnr(-10, true));
    EXPECT_EQ(worst_frame(all_wrapped), 1u);
}

// An error that sits at one bin shows there and nowhere else.
TEST(bin_errors_of, error_at_one_bin)
{
    accuracy_batch batch;
    const std::complex<double> dc_errors[] = {{-1, 0}, {-0.5, 0.25}, {-1.5, -0.25}, {-1, 0}};
    for (std::complex<double> e : dc_errors) {
        frame_accuracy f = no_error();
        f.fixed_error[0] = e;
        f.float_error[7] = e / 1024.0;
        add_frame(batch, "dc", f);
    }
    const bin_spread b = bin_errors_of(batch, image::fixed);
    EXPECT_EQ(b.frames, 4u);
    EXPECT_DOUBLE_EQ(b.mean_re[0], -1);
    EXPECT_DOUBLE_EQ(b.mean_im[0], 0);
    EXPECT_DOUBLE_EQ(b.max_abs[0], 1.5);
    // rms per part: sqrt((1 + 0.3125 + 2.3125 + 1) / 8)
    EXPECT_DOUBLE_EQ(b.rms[0], std::sqrt(4.625 / 8));
    for (int k = 1; k < 16; ++k)
        EXPECT_EQ(b.max_abs[k], 0) << "bin " << k;
    const bin_spread fl = bin_errors_of(batch, image::flt);
    EXPECT_DOUBLE_EQ(fl.max_abs[7], 1.5 / 1024);
    EXPECT_EQ(fl.max_abs[0], 0);
}

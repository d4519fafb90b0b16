#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>

#include <fcntl.h>
#include <unistd.h>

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

// The mean is the exact sum divided by the count, rounded once: where a
// running sum in long double loses the small terms, at the edges of the
// range, at ties of the last bit, and with infinities.
TEST(mean_of, rounded_once_from_the_exact_sum)
{
    constexpr double big = std::numeric_limits<double>::max(), tiny = std::numeric_limits<double>::denorm_min();
    struct mean_case {
        const char* what;
        std::vector<double> values;
        double want;
    };
    const mean_case cases[] = {
        {"small terms between cancelling big ones", {1e20, 1, -1e20}, 1.0 / 3},
        {"a sum beyond the largest double", {big, big, big}, big},
        {"negative beyond it", {-big, -big, big}, -big / 3},
        {"subnormals", {tiny, tiny, tiny}, tiny},
        {"half the smallest subnormal: a tie, to even", {tiny, 0}, 0},
        {"three halves of it: a tie, to even", {3 * tiny, 0}, 2 * tiny},
        {"a tie in the last bit of a normal value", {1, 1 + 0x1p-52, 0x1p-53, -0x1p-53}, 0.5},
        {"one value", {-2.75}, -2.75},
        {"zeros of both signs", {-0.0, 0.0, -0.0}, 0},
        {"an infinity", {inf, 1, -big}, inf},
        {"infinities of both signs", {inf, -inf}, not_a_number},
    };
    for (const mean_case& c : cases) {
        exact_sum sum;
        for (double v : c.values)
            add_value(sum, v);
        const double got = mean_of(sum, c.values.size());
        if (std::isnan(c.want))
            EXPECT_TRUE(std::isnan(got)) << c.what << ": " << got;
        else
            EXPECT_EQ(got, c.want) << c.what;
    }
    EXPECT_TRUE(std::isnan(mean_of(exact_sum{}, 0)));
}

// Values on a grid of 2^-20 whose integer sum is exact in a double: the
// mean is that sum divided by the count (one correctly rounded division),
// in whatever order the values come.
TEST(mean_of, grid_values_in_any_order)
{
    std::mt19937_64 rng(18);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<double> values(1 + rng() % 3000);
        int64_t units = 0;
        for (double& v : values) {
            const int64_t k = static_cast<int64_t>(rng() % (uint64_t{1} << 32)) - (int64_t{1} << 31);
            units += k;
            v = std::ldexp(static_cast<double>(k), -20);
        }
        const double want = std::ldexp(static_cast<double>(units), -20) / static_cast<double>(values.size());
        for (int order = 0; order < 2; ++order) {
            std::shuffle(values.begin(), values.end(), rng);
            exact_sum sum;
            for (double v : values)
                add_value(sum, v);
            ASSERT_EQ(mean_of(sum, values.size()), want) << "trial " << trial << ", " << values.size() << " values";
        }
    }
}

namespace {

// A value of the given column: grid values (with an exact mean the test can
// form), any bit pattern (NaNs and infinities among them), or few distinct
// values (many equals at the middle).
double figure_value(std::mt19937_64& rng, std::size_t column)
{
    switch (column / 5) {
    case 0:
        if (rng() % 50 == 0)
            return rng() % 2 ? not_a_number : inf;
        return std::ldexp(static_cast<double>(static_cast<int64_t>(rng() % (uint64_t{1} << 30)) - (int64_t{1} << 29)), -20);
    case 1:
        return std::bit_cast<double>(rng());
    default:
        return static_cast<double>(static_cast<int>(rng() % 4) - 1);
    }
}

void set_column(frame_accuracy& f, std::size_t column, double v)
{
    error_figures* images[3] = {&f.fixed, &f.flt, &f.ideal};
    error_figures& e = *images[column / 5];
    double* fields[5] = {&e.sqnr_db, &e.max_error_lsb, &e.bias_re, &e.bias_im, &e.gain};
    *fields[column % 5] = v;
}

const spread& spread_at(const kind_summary& s, std::size_t column)
{
    const figure_spreads* images[3] = {&s.fixed, &s.flt, &s.ideal};
    const figure_spreads& f = *images[column / 5];
    const spread* fields[5] = {&f.sqnr_db, &f.max_error_lsb, &f.bias_re, &f.bias_im, &f.gain};
    return *fields[column % 5];
}

struct plain_figures {
    std::vector<double> values;
    int64_t grid_units = 0;  // the grid values' sum in units of 2^-20
    bool infinite = false;
};

}  // namespace

// Per kind and over all: count, minimum, median and mean of every figure
// against a plain sort here, with the figures in memory and spilled to a
// file, for batches of one frame, even and odd counts, NaNs (left out),
// infinities, equal middles and frames that wrapped (all of them, too).
TEST(summarise, order_statistics_against_a_plain_sort)
{
    const char* const kind_names[] = {"random", "tone", "overflow"};
    std::mt19937_64 rng(7);
    struct batch_case {
        std::size_t frames;
        int wrap_one_in;  // 0: none wraps; 1: every frame
    };
    const batch_case cases[] = {{1, 0}, {2, 0}, {3, 4}, {10, 3}, {1000, 5}, {4097, 0}, {9000, 7}, {20, 1}};
    const std::string spill = testing::TempDir() + "aggregate_spill";
    std::filesystem::create_directories(spill);
    for (const batch_case& c : cases) {
        for (bool spilled : {false, true}) {
            accuracy_batch batch;
            if (spilled) {
                std::string error;
                ASSERT_TRUE(spill_figures(batch, spill, error)) << error;
            }
            std::vector<std::array<plain_figures, 15>> want(4);  // every kind, then all
            std::size_t worst = c.frames;
            double worst_sqnr = 0;
            for (std::size_t n = 0; n < c.frames; ++n) {
                const std::size_t kind = rng() % 3;
                frame_accuracy f = no_error();
                f.wrapped = c.wrap_one_in && rng() % c.wrap_one_in == 0;
                for (std::size_t col = 0; col < 15; ++col) {
                    const double v = figure_value(rng, col);
                    set_column(f, col, v);
                    if (f.wrapped || std::isnan(v))
                        continue;
                    for (std::size_t g : {kind, std::size_t{3}}) {
                        plain_figures& p = want[g][col];
                        p.values.push_back(v);
                        if (std::isinf(v))
                            p.infinite = true;
                        else if (col < 5)
                            p.grid_units += static_cast<int64_t>(std::ldexp(v, 20));
                    }
                }
                if (!f.wrapped && (worst == c.frames || f.fixed.sqnr_db < worst_sqnr)) {
                    worst = n;
                    worst_sqnr = f.fixed.sqnr_db;
                }
                add_frame(batch, kind_names[kind], f);
            }
            ASSERT_EQ(figures_error(batch), "");
            EXPECT_EQ(worst_frame(batch), worst);
            const std::vector<kind_summary> got = summarise(batch);
            ASSERT_EQ(got.size(), batch.kinds.size() + 1);
            for (const kind_summary& s : got) {
                const std::size_t g = s.kind == "all" ? 3
                                                      : static_cast<std::size_t>(std::find(std::begin(kind_names),
                                                                                           std::end(kind_names), s.kind) -
                                                                                 std::begin(kind_names));
                ASSERT_LT(g, 4u) << s.kind;
                for (std::size_t col = 0; col < 15; ++col) {
                    plain_figures p = want[g][col];
                    const spread& sp = spread_at(s, col);
                    const std::string where = std::to_string(c.frames) + " frames" + (spilled ? ", spilled" : "") +
                                              ", " + s.kind + ", column " + std::to_string(col);
                    ASSERT_EQ(sp.count, p.values.size()) << where;
                    if (p.values.empty()) {
                        EXPECT_TRUE(std::isnan(sp.min) && std::isnan(sp.median) && std::isnan(sp.mean)) << where;
                        continue;
                    }
                    std::sort(p.values.begin(), p.values.end());
                    const std::size_t n = p.values.size();
                    EXPECT_EQ(sp.min, p.values.front()) << where;
                    EXPECT_EQ(sp.median, n % 2 ? p.values[n / 2] : (p.values[n / 2 - 1] + p.values[n / 2]) / 2) << where;
                    if (col < 5)
                        EXPECT_EQ(sp.mean, p.infinite ? inf
                                                      : std::ldexp(static_cast<double>(p.grid_units), -20) /
                                                            static_cast<double>(n))
                            << where;
                    else  // both NaN where infinities of both signs meet
                        EXPECT_TRUE(std::bit_cast<uint64_t>(sp.mean) == std::bit_cast<uint64_t>(spread_of(p.values).mean) ||
                                    (std::isnan(sp.mean) && std::isnan(spread_of(p.values).mean)))
                            << where;
                }
            }
        }
    }
    // The spill files were never in the directory's listing.
    EXPECT_TRUE(std::filesystem::is_empty(spill));
}

// A spill file that cannot be made or written is named, with the reason,
// for the run to fail on; the figures in memory stay usable either way.
TEST(spill_figures, failures_are_named)
{
    accuracy_batch batch;
    std::string error;
    EXPECT_FALSE(spill_figures(batch, "/nonexistent-directory-of-the-test", error));
    EXPECT_NE(error.find("/nonexistent-directory-of-the-test"), std::string::npos) << error;
    EXPECT_EQ(figures_error(batch), "");

    // Past the write buffer the records go to the file: /dev/full refuses them.
    ASSERT_TRUE(spill_figures(batch, testing::TempDir(), error)) << error;
    ::close(batch.figures.fd);
    batch.figures.fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(batch.figures.fd, 0);
    for (int n = 0; n < 5000; ++n)
        add_frame(batch, "random", with_sqnr(60, false));
    const std::string e = figures_error(batch);
    EXPECT_NE(e.find(std::strerror(ENOSPC)), std::string::npos) << e;
    EXPECT_NE(e.find(testing::TempDir()), std::string::npos) << e;
}

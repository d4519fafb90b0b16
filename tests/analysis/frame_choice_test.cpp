/*
 * Checks which frame is kept out of a series offered one by one. Small 16-sample frames are built
 * by hand, and their exact spectra are first sorted into those that show something and those that
 * are flat or hold a single bin. The later tests offer such frames with made-up SQNRs and wrap
 * flags, so no datapath runs, and look at the choice left after the last frame. That choice
 * carries state from one consider_frame call to the next, so the order of the frames matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "analysis/frame_choice.h"
#include "frames.h"

namespace {

// An impulse has magnitude level / 16 in all bins wherever it sits, 500 LSB for a level of 8000;
// its position turns the phases alone.
frame impulse(int at, int32_t level)
{
    frame f = zero_frame();
    f[at] = sample(level, 0);
    return f;
}

frame constant(int32_t re, int32_t im)
{
    frame f;
    f.fill(sample(re, im));
    return f;
}

// Rounded tones: the rounding leaks well under 1 LSB into the other bins.
frame tones(std::vector<std::pair<int, double>> bins_and_levels)
{
    frame f;
    for (int n = 0; n < 16; ++n) {
        double re = 0, im = 0;
        for (auto [k, level] : bins_and_levels) {
            re += level * std::cos(2 * std::numbers::pi * k * n / 16);
            im += level * std::sin(2 * std::numbers::pi * k * n / 16);
        }
        f[n] = sample(static_cast<int32_t>(std::lround(re)), static_cast<int32_t>(std::lround(im)));
    }
    return f;
}

// The signs (-1)^n are a tone at half the sample rate, so all the energy falls in bin 8, with no
// rounding of the samples.
frame alternating(int32_t level)
{
    frame f;
    for (int n = 0; n < 16; ++n)
        f[n] = sample(n % 2 ? -level : level, 0);
    return f;
}

// The two impulses add with a phase that turns from bin to bin: |X[k]| = 1000 |cos(pi k / 16)|,
// from 1000 LSB in bin 0 down to nothing in bin 8.
frame impulse_pair()
{
    frame f = impulse(0, 8000);
    f[1] = sample(8000, 0);
    return f;
}

}  // namespace

TEST(spectrum_shows_something, flat_and_single_bin_spectra_do_not)
{
    struct shape_case {
        const char* name;
        frame f;
        bool shows;
    };
    frame nearly_flat = impulse(0, 8000);
    nearly_flat[5] = sample(10, 0);  // |X| = 500 +- 0.6 LSB: within 1 dB
    const shape_case cases[] = {
        {"zero", zero_frame(), false},
        {"impulse at 0", impulse(0, 8000), false},
        {"impulse at 9", impulse(9, -12000), false},
        {"imaginary impulse", [] { frame f = zero_frame(); f[4] = sample(0, 5000); return f; }(), false},
        {"impulse and a trace of another", nearly_flat, false},
        {"constant", constant(1000, -500), false},
        {"tone in bin 3", tones({{3, 4000}}), false},
        {"alternating signs (bin 8)", alternating(8000), false},
        {"two tones, bins 1 and 5", tones({{1, 9830}, {5, 6554}}), true},
        {"two equal tones", tones({{2, 5000}, {11, 5000}}), true},
        {"two neighbouring impulses", impulse_pair(), true},
    };
    for (const shape_case& c : cases)
        EXPECT_EQ(spectrum_shows_something(exact_reference(c.f.data(), 16)), c.shows) << c.name;
}

namespace {

// A frame with the figures claimed for it; the SQNR is not measured from the samples.
struct offered {
    frame f;
    double sqnr;
    bool wrapped;
};

// Offers the frames in list order and returns the resulting choice. The kind is named after the
// index, so a test can tell whether index, kind and samples were all taken from the same frame.
frame_choice run_choice(frame_choice c, const std::vector<offered>& frames)
{
    for (std::size_t k = 0; k < frames.size(); ++k) {
        frame_accuracy a{};
        a.wrapped = frames[k].wrapped;
        a.fixed.sqnr_db = frames[k].sqnr;
        consider_frame(c, k, "kind " + std::to_string(k), frames[k].f.data(), frames[k].f.data(), 16, a);
    }
    return c;
}

}  // namespace

TEST(consider_frame, the_lowest_sqnr_among_frames_that_show_something)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct choice_case {
        const char* name;
        std::vector<offered> frames;
        uint64_t chosen;
        // In these cases 0 is an unwrapped frame that shows something, 1 an unwrapped one that is
        // flat or has one bin, and 2 a wrapped one; a lower value wins before SQNR is looked at.
        int preference;
    };
    const frame two = tones({{1, 9830}, {5, 6554}}), pair = impulse_pair();
    // In the first case the 60, 50 and 40 dB frames show nothing and the 10 dB one wrapped, which
    // leaves 80, 75 and 75: the tie goes to the earlier, index 4. In the last case the second
    // frame has the lower SQNR, 3 against 5, yet the first stays, so SQNR does not rank wrapped
    // frames.
    const choice_case cases[] = {
        {"impulses, a constant and a tone have lower SQNR but are passed over; a wrapped frame too",
         {{impulse(0, 8000), 60, false}, {constant(900, 0), 50, false}, {two, 80, false}, {two, 10, true},
          {pair, 75, false}, {two, 75, false}, {tones({{3, 4000}}), 40, false}},
         4, 0},
        {"a frame with no error at all is kept only until one with an error comes",
         {{two, inf, false}, {impulse(2, 100), 30, false}, {pair, 90, false}}, 2, 0},
        {"every frame flat or one bin: the lowest of them",
         {{impulse(0, 8000), 60, false}, {constant(900, 0), 50, false}, {impulse(3, 100), 55, false}}, 1, 1},
        {"a wrapped frame until one that did not wrap comes",
         {{two, 5, true}, {impulse(0, 8000), 60, false}, {two, 80, false}, {two, 70, true}}, 2, 0},
        {"every frame wrapped: the first", {{two, 5, true}, {pair, 3, true}}, 0, 2},
    };
    for (const choice_case& c : cases) {
        const frame_choice got = run_choice(choose_frame(false, 0), c.frames);
        ASSERT_TRUE(got.found) << c.name;
        EXPECT_EQ(got.index, c.chosen) << c.name;
        EXPECT_EQ(got.preference, c.preference) << c.name;
        EXPECT_EQ(got.kind, "kind " + std::to_string(c.chosen)) << c.name;
        for (int n = 0; n < 16; ++n)
            EXPECT_EQ(got.input[n].rx, c.frames[c.chosen].f[n].rx) << c.name << ", sample " << n;
    }
}

TEST(consider_frame, a_frame_asked_for_whatever_it_holds)
{
    // Left to itself the choice would fall on frame 0: frame 1 is flat and frame 2 wrapped. Asking
    // for either by index must override both objections.
    const std::vector<offered> frames = {
        {impulse_pair(), 50, false}, {impulse(0, 8000), 90, false}, {impulse_pair(), 10, true}};
    for (uint64_t asked : {1u, 2u}) {
        const frame_choice got = run_choice(choose_frame(true, asked), frames);
        EXPECT_TRUE(got.found);
        EXPECT_EQ(got.index, asked);
    }
    // The indices run from 0 to 2, so frame 3 never comes, and no other frame may stand in for it.
    EXPECT_FALSE(run_choice(choose_frame(true, 3), frames).found);
}

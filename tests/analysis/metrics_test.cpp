#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "analysis/metrics.h"
#include "fft/frame.h"
#include "fft/plan.h"
#include "frames.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

void expect_figures(const error_figures& got, const error_figures& want)
{
    if (std::isinf(want.sqnr_db))
        EXPECT_EQ(got.sqnr_db, want.sqnr_db);
    else
        EXPECT_NEAR(got.sqnr_db, want.sqnr_db, 1e-9);
    EXPECT_NEAR(got.max_error_lsb, want.max_error_lsb, 1e-12);
    EXPECT_NEAR(got.bias_re, want.bias_re, 1e-12);
    EXPECT_NEAR(got.bias_im, want.bias_im, 1e-12);
    if (std::isnan(want.gain))
        EXPECT_TRUE(std::isnan(got.gain));
    else
        EXPECT_NEAR(got.gain, want.gain, 1e-12);
}

}  // namespace

// A tone of 16384 LSB at bin 3 against hand-made measurements whose errors
// are known: every figure follows from the definitions by hand.
TEST(measure, hand_made_errors_give_known_figures)
{
    exact_spectrum tone(16);
    tone[3] = 16384;
    struct error_case {
        const char* name;
        std::function<std::complex<double>(int k, std::complex<double> exact)> measured;
        error_figures want;
    };
    const error_case cases[] = {
        // error energy 16 against 2^28: 10 log10(2^24) dB; gain 1 + 16384 / 16384^2
        {"one LSB on every real part", [](int, auto x) { return x + 1.0; },
         {10 * std::log10(16777216.0), 1, 1, 0, 1 + 1.0 / 16384}},
        // a single error of (3, -4) at DC: energy 25, largest part 4
        {"one error at DC", [](int k, auto x) { return k == 0 ? x + std::complex<double>(3, -4) : x; },
         {10 * std::log10(268435456.0 / 25), 4, 3.0 / 16, -4.0 / 16, 1}},
        // a gain error alone: error = -signal / 2, 6.02 dB
        {"half the signal", [](int, auto x) { return x / 2.0; }, {10 * std::log10(4.0), 8192, -512, 0, 0.5}},
        {"no error", [](int, auto x) { return x; }, {inf, 0, 0, 0, 1}},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.name);
        measured_spectrum m(16);
        for (int k = 0; k < 16; ++k)
            m[k] = c.measured(k, {static_cast<double>(tone[k].real()), static_cast<double>(tone[k].imag())});
        expect_figures(measure(tone, m), c.want);
    }
    // no signal: any error is infinitely loud and no gain fits
    measured_spectrum noise(16);
    noise[5] = 1;
    expect_figures(measure(exact_spectrum(16), noise), {-inf, 1, 1.0 / 16, 0, std::nan("")});
}

// Frames through the real datapath whose outputs are known by hand. The
// impulse, the constant and the quarter-turn tone pass exactly (halvings of
// even values, products by the corrected unity factor); a one-LSB impulse
// shows the truncating halvings: +1 vanishes, -1 stays -1 in every bin,
// while the exact answer is +-1/16.
TEST(analyse_frame, datapath_frames_with_known_figures)
{
    fft_plan plan;
    build_plan(datapath_config{16}, plan);

    frame impulse = zero_frame(), constant, tone, plus_one = zero_frame(), minus_one = zero_frame();
    impulse[0] = sample(16384, -8192);
    constant.fill(sample(8192, 4096));
    const int32_t turn[4][2] = {{16384, 0}, {0, 16384}, {-16384, 0}, {0, -16384}};  // 0.5 j^n: bin 4
    for (int n = 0; n < 16; ++n)
        tone[n] = sample(turn[n % 4][0], turn[n % 4][1]);
    plus_one[0] = sample(1, 0);
    minus_one[0] = sample(-1, 0);

    const error_figures exact{inf, 0, 0, 0, 1};
    struct frame_case {
        const char* name;
        frame input;
        error_figures fixed;
    };
    const frame_case cases[] = {
        {"impulse", impulse, exact},
        {"constant", constant, exact},
        {"tone at bin 4", tone, exact},
        // error -1/16 in every bin, as large as the signal: 0 dB, gain 0
        {"+1 LSB impulse", plus_one, {0, 1.0 / 16, -1.0 / 16, 0, 0}},
        // error -15/16 against a signal of -1/16: -10 log10(225) dB, gain 16
        {"-1 LSB impulse", minus_one, {-10 * std::log10(225.0), 15.0 / 16, -15.0 / 16, 0, 16}},
    };
    for (const frame_case& c : cases) {
        SCOPED_TRACE(c.name);
        frame data = c.input;
        wrap_tally wraps;
        transform_frame(plan, data.data(), wraps);
        const frame_accuracy a = analyse_frame(c.input.data(), data.data(), 16, has_wraps(wraps));
        EXPECT_FALSE(a.wrapped);
        expect_figures(a.fixed, c.fixed);
        expect_figures(a.flt, exact);  // powers of two and sums of them: the float image is exact
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(a.fixed_error[k].real(), c.fixed.bias_re, 1e-12) << "the error sits in every bin alike";
    }
}

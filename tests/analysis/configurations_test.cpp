// The measurement of configurations against mathematics: the exact
// transform against a direct sum, an ideal datapath, six decibels a bit, the
// order and direction of the bins taken into account, and overflows counted.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "analysis/configurations.h"
#include "analysis/design_search.h"
#include "batch/design_frames.h"

namespace {

TEST(exact_transforms, the_fft_is_the_direct_sum_both_ways)
{
    const design_frames f = make_design_frames(design_stimulus::random, 64, 3, 5, 0.7);
    for (direction_mode d : {direction_mode::forward, direction_mode::inverse}) {
        const std::vector<std::complex<double>> x = exact_transforms(f, d);
        const long double sign = d == direction_mode::forward ? -1 : 1;
        for (std::size_t fr = 0; fr < 3; ++fr)
            for (std::size_t k = 0; k < 64; ++k) {
                std::complex<long double> s = 0;
                for (std::size_t n = 0; n < 64; ++n) {
                    const long double a = sign * 2 * std::numbers::pi_v<long double> * static_cast<long double>((k * n) % 64) / 64;
                    const std::complex<double> v = f.samples[fr * 64 + n];
                    s += std::complex<long double>(v.real(), v.imag()) * std::complex<long double>(std::cos(a), std::sin(a));
                }
                EXPECT_NEAR(x[fr * 64 + k].real(), static_cast<double>(s.real()), 1e-12);
                EXPECT_NEAR(x[fr * 64 + k].imag(), static_cast<double>(s.imag()), 1e-12);
            }
    }
}

configuration_accuracy measured(const datapath_config& c, const design_frames& f)
{
    return measure_configuration(c, f, exact_transforms(f, c.direction));
}

TEST(measure_configuration, a_wide_unscaled_datapath_is_near_ideal)
{
    // 32-bit samples and phase factors, no shift, rounding to nearest: the
    // error is that of 32-bit words, some 190 dB below a signal at half scale.
    const design_frames f = make_design_frames(design_stimulus::random, 256, 20, 2, 0.5);
    datapath_config c;
    c.points = 256;
    c.input_bits = c.phase_bits = 32;
    c.scaling = scaling_mode::unscaled;
    c.rounding = rounding_mode::convergent;
    const configuration_accuracy a = measured(c, f);
    EXPECT_EQ(a.overflowed, 0u);
    EXPECT_GT(a.sqnr_db, 170.0);
    EXPECT_EQ(a.mean_exponent, 0.0);
}

TEST(measure_configuration, every_bit_of_width_is_six_decibels)
{
    // Four more bits in every word scale every rounding error by 2^-4, so
    // the error energy by 2^-8: 24.08 dB, for each scaling.
    const design_frames f = make_design_frames(design_stimulus::gaussian, 1024, 30, 3, 0.5);
    for (scaling_mode s : {scaling_mode::halve, scaling_mode::block_float, scaling_mode::unscaled}) {
        search_space space;
        space.base.points = 1024;
        const search_mode m{s, rounding_mode::convergent, product_mode::three_multiply, overflow_mode::wrap};
        const double at12 = measured(search_config(space, m, 12), f).sqnr_db;
        const double at16 = measured(search_config(space, m, 16), f).sqnr_db;
        EXPECT_NEAR(at16 - at12, 10 * std::log10(256.0), 1.5) << mode_name(s);
    }
}

TEST(measure_configuration, digit_reversed_order_and_the_inverse_measure_alike)
{
    // The measurement puts digit-reversed bins back in order, and measures an
    // inverse transform against the exact inverse: a datapath that only
    // changes its order gives the same figures, and the inverse of a frame
    // (the forward transform of its exchanged parts) is as accurate.
    const design_frames f = make_design_frames(design_stimulus::tone, 256, 20, 4, 0.5);
    datapath_config natural;
    natural.points = 256;
    datapath_config reversed = natural, inverse = natural;
    reversed.order = order_mode::digit_reversed;
    inverse.direction = direction_mode::inverse;
    const configuration_accuracy a = measured(natural, f), b = measured(reversed, f), c = measured(inverse, f);
    EXPECT_EQ(a.sqnr_db, b.sqnr_db);
    EXPECT_EQ(a.bin_rms_lsb, b.bin_rms_lsb);
    EXPECT_NEAR(a.sqnr_db, c.sqnr_db, 2.0);
    EXPECT_GT(c.sqnr_db, 40.0);
}

TEST(measure_configuration, overflows_are_counted_and_block_floating_point_has_none)
{
    // Full-scale Gaussian frames clipped at the rails overflow the halving
    // datapath's 16-bit products now and then; block floating point's
    // registers hold every frame.
    const design_frames f = make_design_frames(design_stimulus::random, 64, 200, 6, 1.0);
    datapath_config halving, bfp, saturating;
    halving.points = bfp.points = saturating.points = 64;
    bfp.scaling = scaling_mode::block_float;
    saturating.overflow = overflow_mode::saturate;
    const configuration_accuracy h = measured(halving, f), b = measured(bfp, f), s = measured(saturating, f);
    EXPECT_GT(h.overflowed, 0u);
    EXPECT_EQ(b.overflowed, 0u);
    // the same frames overflow under saturation, with a smaller error
    EXPECT_EQ(s.overflowed, h.overflowed);
    EXPECT_GT(s.sqnr_db, h.sqnr_db);
    // and the figures of the frames that did not overflow are the same
    EXPECT_EQ(s.frame_sqnr_db.median, h.frame_sqnr_db.median);
}

TEST(run_search, each_mode_answers_with_the_narrowest_width_that_reaches_the_target)
{
    const design_frames f = make_design_frames(design_stimulus::random, 64, 20, 7, 0.5);
    search_space space;
    space.base.points = 64;
    space.widths = {10, 12, 14, 16, 18, 20};
    space.modes = {{scaling_mode::halve, rounding_mode::truncate, product_mode::three_multiply, overflow_mode::wrap},
                   {scaling_mode::block_float, rounding_mode::convergent, product_mode::four_multiply,
                    overflow_mode::wrap}};
    const search_result r = run_search(space, f, 75, 3);
    for (std::size_t m = 0; m < space.modes.size(); ++m) {
        int want = -1;
        for (std::size_t w = 0; w < space.widths.size(); ++w) {
            // each point is the configuration measured on its own
            const configuration_accuracy alone = measured(search_config(space, space.modes[m], space.widths[w]), f);
            EXPECT_EQ(r.grid[m][w].sqnr_db, alone.sqnr_db);
            if (want < 0 && alone.sqnr_db >= 75)
                want = static_cast<int>(w);
        }
        EXPECT_EQ(r.fewest[m], want) << mode_label(space.modes[m]);
    }
    ASSERT_GE(r.best_mode, 0);
    for (std::size_t m = 0; m < space.modes.size(); ++m) {
        if (r.fewest[m] >= 0) {
            EXPECT_LE(r.fewest[static_cast<std::size_t>(r.best_mode)], r.fewest[m]);
        }
    }
}

}  // namespace

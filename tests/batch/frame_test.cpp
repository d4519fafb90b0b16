#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "batch/frame.h"
#include "batch/stimuli.h"

namespace {

bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Frames of every kind of the mix (the overflow frames wrap), quantised as
// the batch quantises them before they run.
std::vector<batch_frame> mixed_frames(const batch_datapath& dp, std::size_t count, double amplitude)
{
    const uint32_t n = dp.plan.points;
    std::vector<batch_frame> frames(count, make_batch_frame(dp));
    stimulus_source s = make_stimulus(stimulus_kind::mix, 3, amplitude, n);
    std::vector<float> re(n), im(n);
    for (batch_frame& f : frames) {
        f.index = s.produced;
        f.from_stimulus = true;
        f.kind = next_stimulus_frame(s, re.data(), im.data());
        for (uint32_t k = 0; k < n; ++k)
            f.input[k] = cmplx{re[k], im[k], 0, 0};
        quantise_input(f, dp.plan.formats.registers.fraction);
    }
    return frames;
}

}  // namespace

// The many-frames way of the batch run gives each frame what the one-frame
// way gives it: the spectrum's words and float images, the exponent, the
// shifts, the wrap counts and the butterflies that wrapped; over runs of
// frames that fill the lanes and that do not, frames that wrap among them,
// on the default datapath and on others (block floating point, rounding,
// saturation, the inverse in digit-reversed order).
TEST(run_frames, every_field_as_one_frame_at_a_time)
{
    struct datapath_case {
        const char* name;
        void (*change)(datapath_config&);
    };
    const datapath_case cases[] = {
        {"default", [](datapath_config&) {}},
        {"block-float", [](datapath_config& c) { c.scaling = scaling_mode::block_float; }},
        {"convergent, saturate",
         [](datapath_config& c) {
             c.rounding = rounding_mode::convergent;
             c.overflow = overflow_mode::saturate;
         }},
        {"inverse, digit-reversed",
         [](datapath_config& c) {
             c.direction = direction_mode::inverse;
             c.order = order_mode::digit_reversed;
         }},
    };
    for (const datapath_case& d : cases)
        for (const uint32_t n : {16u, 64u, 256u})
            for (const std::size_t count : {1u, 17u, 40u}) {
                SCOPED_TRACE(testing::Message() << d.name << ", " << n << " points, " << count << " frames");
                datapath_config config;
                config.points = n;
                d.change(config);
                batch_datapath dp;
                ASSERT_FALSE(init_batch_datapath(dp, config));
                std::vector<batch_frame> many = mixed_frames(dp, count, 1.0), one = many;
                frames_room room;
                run_frames(dp, many.data(), count, room);
                for (batch_frame& f : one)
                    run_frame(dp, f);
                for (std::size_t j = 0; j < count; ++j) {
                    const batch_frame &a = many[j], &b = one[j];
                    ASSERT_EQ(a.adder_wraps, b.adder_wraps) << "frame " << j;
                    ASSERT_EQ(a.multiplier_wraps, b.multiplier_wraps) << "frame " << j;
                    ASSERT_EQ(a.adder_wrap_butterflies, b.adder_wrap_butterflies) << "frame " << j;
                    ASSERT_EQ(a.multiplier_wrap_butterflies, b.multiplier_wrap_butterflies) << "frame " << j;
                    ASSERT_EQ(a.exponent, b.exponent) << "frame " << j;
                    ASSERT_EQ(a.shifts, b.shifts) << "frame " << j;
                    for (uint32_t k = 0; k < n; ++k) {
                        ASSERT_EQ(a.spectrum[k].rx, b.spectrum[k].rx) << "frame " << j << ", bin " << k;
                        ASSERT_EQ(a.spectrum[k].ix, b.spectrum[k].ix) << "frame " << j << ", bin " << k;
                        ASSERT_TRUE(same_bits(a.spectrum[k].r, b.spectrum[k].r)) << "frame " << j << ", bin " << k;
                        ASSERT_TRUE(same_bits(a.spectrum[k].i, b.spectrum[k].i)) << "frame " << j << ", bin " << k;
                    }
                }
            }
}

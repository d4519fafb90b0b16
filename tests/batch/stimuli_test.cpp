#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "batch/stimuli.h"

namespace {

// The frame after a seek is the frame after making the ones it passes, for
// every kind (the draws of each differ: none, two, one or two a sample, one
// a 16 samples after the fixed corner patterns) and from any place in a mix.
TEST(Stimuli, SeekMakesTheFramesItPasses)
{
    for (const std::string& name : stimulus_names())
        for (uint32_t points : {16u, 64u})
            for (uint64_t before : {0u, 1u, 4u})
                for (uint64_t skipped : {0u, 1u, 5u, 6u, 7u, 8u, 9u, 13u, 40u, 97u}) {
                    SCOPED_TRACE(name + ", N = " + std::to_string(points) + ", after " + std::to_string(before) +
                                 " frames, " + std::to_string(skipped) + " skipped");
                    stimulus_kind kind;
                    ASSERT_TRUE(parse_stimulus(name, kind));
                    stimulus_source made = make_stimulus(kind, 7, 0.75, points), sought = made;
                    std::vector<float> re(points), im(points), re2(points), im2(points);
                    for (uint64_t j = 0; j < before; ++j) {
                        next_stimulus_frame(made, re.data(), im.data());
                        next_stimulus_frame(sought, re.data(), im.data());
                    }
                    for (uint64_t j = 0; j < skipped; ++j)
                        next_stimulus_frame(made, re.data(), im.data());
                    skip_stimulus_frames(sought, skipped);
                    for (int j = 0; j < 8; ++j) {
                        const stimulus_kind a = next_stimulus_frame(made, re.data(), im.data());
                        const stimulus_kind b = next_stimulus_frame(sought, re2.data(), im2.data());
                        ASSERT_EQ(a, b) << "frame " << j << " after the seek";
                        ASSERT_EQ(0, std::memcmp(re.data(), re2.data(), points * sizeof(float))) << "frame " << j;
                        ASSERT_EQ(0, std::memcmp(im.data(), im2.data(), points * sizeof(float))) << "frame " << j;
                    }
                }
}

}  // namespace

// Every instantiation of the arithmetic gives the same words, float images
// and wraps: the one-frame code the console program runs (double-precision
// images, through transform_frame_with) against each kernel of lanes, on
// frames chosen to reach every corner: random, wrapping registers, special
// floats (NaN of either sign, infinities, subnormals, -0, the largest
// floats), float sums and products that fall on a tie, words on the half LSB
// of every shift, and words beyond 31 bits (which a group hands back to the
// one-frame code).
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "fft/frame.h"
#include "fft/many_frames.h"
#include "fft/one_frame.h"
#include "fft/plan.h"

namespace {

struct generator {
    uint64_t z;
    uint64_t next()
    {
        z += 0x9E3779B97F4A7C15ull;
        uint64_t x = z;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    }
    int32_t below(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint64_t>(n)); }
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
};

const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::quiet_NaN(),
                          std::bit_cast<float>(0x7FC12345u),  // a NaN with a payload
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::denorm_min(),
                          -std::numeric_limits<float>::denorm_min(),
                          0x1.8p-140f,
                          FLT_MIN,
                          -0.0f,
                          0.0f,
                          FLT_MAX,
                          -FLT_MAX,
                          0x1p127f,
                          -0x1.fffffep126f,
                          1.0f,
                          -1.0f};

// One frame of a kind; the float and the word of a value are chosen apart
// (the datapath never reconciles them), so every float corner meets every
// word corner.
std::vector<cmplx> make_frame(generator& g, uint32_t n, int kind, bool huge)
{
    std::vector<cmplx> f(n);
    auto a_float = [&]() -> float {
        switch (kind) {
        case 0:  // in range, quantised as the reader does
            return static_cast<float>(g.unit() * 2 - 1);
        case 1:  // special floats among ordinary ones
            return g.below(3) == 0 ? specials[g.below(std::size(specials))]
                                   : static_cast<float>((g.unit() * 2 - 1) * std::ldexp(1.0, g.below(40) - 20));
        case 2:  // short significands: sums and products land on ties
            return std::ldexp(static_cast<float>(g.below(8191) - 4095), g.below(30) - 24);
        default:  // every magnitude
            return std::ldexp(static_cast<float>(g.unit() * 2 - 1), g.below(300) - 150);
        }
    };
    auto a_word = [&](float x) -> int32_t {
        switch (g.below(5)) {
        case 0: {
            const int32_t q = to_fixed_input(x, 15);
            return wrap_to(q, 31) == q ? q : g.below(1 << 16);
        }
        case 1:  // wraps the registers
            return g.below(1 << 19) - (1 << 18);
        case 2:  // odd: a tie at every shift by one
            return 2 * (g.below(1 << 16) - (1 << 15)) + 1;
        case 3:  // the edges of 31 bits, and of 16 and 17 bits
            return std::array<int32_t, 8>{(1 << 30) - 1, -(1 << 30), 32767, -32768, 65535, -65536, 32768, -32769}
                [static_cast<std::size_t>(g.below(8))];
        default:
            return g.below(1 << 16) - (1 << 15);
        }
    };
    for (cmplx& v : f) {
        v.r = a_float();
        v.i = a_float();
        v.rx = kind == 0 ? to_fixed_input(v.r, 15) : a_word(v.r);
        v.ix = kind == 0 ? to_fixed_input(v.i, 15) : a_word(v.i);
    }
    // Now and then a word beyond 31 bits (a huge float's image).
    if (huge)
        f[static_cast<std::size_t>(g.below(static_cast<int32_t>(n)))].rx = std::numeric_limits<int32_t>::max();
    return f;
}

// A frame for the input quantiser in lanes: floats whose words fit 31 bits
// (the quantiser's ties at half an LSB, its +1.0 held below one, NaN, -0,
// subnormals, values far beyond the registers), and now and then one that
// saturates the word (an infinity or a huge float), which sends its group
// the one-frame way. The words the frame carries are garbage: any 32 bits,
// or (narrow) within 31 bits, so that a group of such frames would run in
// the lanes on its garbage if the lanes did not quantise.
std::vector<cmplx> quantisable_frame(generator& g, uint32_t n, int fraction, bool huge, bool narrow)
{
    const float scale = std::ldexp(1.0f, -fraction);
    auto a_float = [&]() -> float {
        switch (g.below(6)) {
        case 0:  // a tie of the quantiser
            return (static_cast<float>(g.below(1 << 16) - (1 << 15)) + 0.5f) * scale;
        case 1:
            return std::array<float, 8>{std::numeric_limits<float>::quiet_NaN(), -0.0f, 1.0f, -1.0f,
                                        std::numeric_limits<float>::denorm_min(), 0x1.fffffep-1f, 0.5f * scale,
                                        -0.5f * scale}[static_cast<std::size_t>(g.below(8))];
        case 2:  // wraps the registers, the word within 31 bits
            return static_cast<float>((g.unit() * 2 - 1) * std::ldexp(1.0, 29 - fraction));
        default:
            return static_cast<float>(g.unit() * 2 - 1);
        }
    };
    auto garbage = [&] { return static_cast<int32_t>(g.next()) >> (narrow ? 2 : 0); };
    std::vector<cmplx> f(n);
    for (cmplx& v : f)
        v = cmplx{a_float(), a_float(), garbage(), garbage()};
    if (huge)
        f[static_cast<std::size_t>(g.below(static_cast<int32_t>(n)))].i =
            g.below(2) == 0 ? std::numeric_limits<float>::infinity() : -0x1p40f;
    return f;
}

struct mode {
    const char* name;
    void (*change)(datapath_config&);
};
const mode modes[] = {
    {"default", [](datapath_config&) {}},
    {"4-multiply", [](datapath_config& c) { c.product = product_mode::four_multiply; }},
    {"inverse", [](datapath_config& c) { c.direction = direction_mode::inverse; }},
    {"digit-reversed", [](datapath_config& c) { c.order = order_mode::digit_reversed; }},
    {"schedule", [](datapath_config& c) {
         c.scaling = scaling_mode::schedule;
         c.schedule.assign(rank_count(c.points), 1);
         c.schedule[0] = 2;
     }},
    {"unscaled", [](datapath_config& c) { c.scaling = scaling_mode::unscaled; }},
    {"half-up", [](datapath_config& c) { c.rounding = rounding_mode::half_up; }},
    {"convergent", [](datapath_config& c) { c.rounding = rounding_mode::convergent; }},
    {"saturate", [](datapath_config& c) { c.overflow = overflow_mode::saturate; }},
    {"12-bit", [](datapath_config& c) { c.input_bits = c.phase_bits = 12; }},
    {"20-bit-4-multiply-saturate-half-up", [](datapath_config& c) {
         c.input_bits = 20;
         c.phase_bits = 10;
         c.product = product_mode::four_multiply;
         c.overflow = overflow_mode::saturate;
         c.rounding = rounding_mode::half_up;
     }},
    {"block-float", [](datapath_config& c) { c.scaling = scaling_mode::block_float; }},
};

// Every mode's plan at every N the lanes are tested at, to `check`; the
// first fatal failure ends the walk.
template <class Check>
void for_every_plan(Check&& check)
{
    for (const mode& m : modes)
        for (uint32_t n : {16u, 64u, 256u, 1024u, 4096u}) {
            datapath_config c;
            c.points = n;
            m.change(c);
            fft_plan plan;
            ASSERT_FALSE(build_plan(c, plan)) << m.name;
            check(m, n, plan);
            if (testing::Test::HasFatalFailure())
                return;
        }
}

// Whether every input word of a frame fits 31 bits (what a group needs to
// run in the lanes).
bool words_fit_lanes(const cmplx* frame, uint32_t n)
{
    bool fit = true;
    for (uint32_t k = 0; k < n; ++k) {
        fit &= wrap_to(frame[k].rx, 31) == frame[k].rx;
        fit &= wrap_to(frame[k].ix, 31) == frame[k].ix;
    }
    return fit;
}

std::string describe(const cmplx& v)
{
    return std::to_string(v.r) + " " + std::to_string(v.i) + " " + std::to_string(v.rx) + " " +
           std::to_string(v.ix) + " (float bits " + std::to_string(std::bit_cast<uint32_t>(v.r)) + " " +
           std::to_string(std::bit_cast<uint32_t>(v.i)) + ")";
}

class lanes_identity : public testing::TestWithParam<lane_isa> {};

TEST_P(lanes_identity, SameWordsImagesAndWrapsAsTheOneFrameCode)
{
    const lane_kernel kernel = kernel_of(GetParam());
    // Not a ctest skip, which CI counts as a failure: the line says what was
    // not run, by name.
    if (!lane_isa_runs(GetParam())) {
        std::printf("[ NOT RUN  ] %s lanes: this processor (or this build) does not run them; not tested here\n",
                    kernel.name);
        return;
    }
    for_every_plan([&](const mode& m, uint32_t n, const fft_plan& plan) {
        const std::size_t count = n <= 64 ? 1200 : (n <= 256 ? 160 : 19);  // not a multiple of any lane count
        generator g{n * 7919u + static_cast<uint64_t>(m.name[0])};
        std::vector<cmplx> frames;
        for (std::size_t f = 0; f < count; ++f) {
            const std::vector<cmplx> one = make_frame(g, n, static_cast<int>(f % 4), f % 37 == 5);
            frames.insert(frames.end(), one.begin(), one.end());
        }
        const std::string where = std::string(m.name) + " at " + std::to_string(n) + " points";
        // The frames as they are, and with every word made by the input
        // quantiser (the lanes make them as the frames enter: the frames'
        // own words must not matter; the floats' specials and huge values
        // give saturated words, which go the one-frame way).
        std::vector<cmplx> unquantised;
        for (std::size_t f = 0; f < count; ++f) {
            const std::vector<cmplx> one =
                quantisable_frame(g, n, plan.formats.registers.fraction, f % 53 == 7, f % 32 < 16);
            unquantised.insert(unquantised.end(), one.begin(), one.end());
        }
        std::size_t wrapped = 0;
        for (const bool quantise : {false, true}) {
            std::vector<cmplx> expected = quantise ? unquantised : frames, got = expected;
            if (quantise)
                for (cmplx& v : expected) {
                    v.rx = to_fixed_input(v.r, plan.formats.registers.fraction);
                    v.ix = to_fixed_input(v.i, plan.formats.registers.fraction);
                }
            const std::string what = where + (quantise ? ", quantised in lanes" : "");
            // Most groups run in the lanes (the others went the one-frame way).
            std::size_t in_lanes = 0, groups = 0;
            for (std::size_t f = 0; f < count; f += static_cast<std::size_t>(kernel.lanes), ++groups) {
                bool fit = true;
                for (std::size_t j = f; j < count && j < f + static_cast<std::size_t>(kernel.lanes); ++j)
                    fit &= words_fit_lanes(expected.data() + j * n, n);
                in_lanes += fit;
            }
            if (plan.lanes) {
                EXPECT_GE(in_lanes * 2, groups) << what;
            }
            std::vector<frame_outcome> expected_out(count), got_out(count);
            std::vector<wrap_tally> expected_bw(count * plan.butterflies), got_bw(count * plan.butterflies);
            silent_events silent;
            for (std::size_t f = 0; f < count; ++f)
                ASSERT_EQ(transform_frame_with(silent, plan, expected.data() + f * n, expected_out[f],
                                               expected_bw.data() + f * plan.butterflies),
                          datapath_status::ok);
            ASSERT_EQ(transform_frames_on(kernel, plan, count, got.data(), got_out.data(), got_bw.data(), quantise),
                      datapath_status::ok);
            for (std::size_t f = 0; f < count; ++f) {
                wrapped += !quantise && has_wraps(expected_out[f].wraps);
                for (uint32_t k = 0; k < n; ++k) {
                    const cmplx& e = expected[f * n + k];
                    const cmplx& v = got[f * n + k];
                    ASSERT_EQ(std::memcmp(&e, &v, sizeof(cmplx)), 0)
                        << what << ", frame " << f << ", bin " << k << ": " << describe(v) << ", expected "
                        << describe(e);
                }
                ASSERT_EQ(got_out[f].wraps.adder, expected_out[f].wraps.adder) << what << ", frame " << f;
                ASSERT_EQ(got_out[f].wraps.multiplier, expected_out[f].wraps.multiplier) << what << ", frame " << f;
                ASSERT_EQ(got_out[f].exponent, expected_out[f].exponent) << what;
                ASSERT_EQ(got_out[f].shifts, expected_out[f].shifts) << what;
            }
            for (std::size_t b = 0; b < expected_bw.size(); ++b) {
                ASSERT_EQ(got_bw[b].adder, expected_bw[b].adder) << what << ", butterfly record " << b;
                ASSERT_EQ(got_bw[b].multiplier, expected_bw[b].multiplier) << what << ", butterfly record " << b;
            }
        }
        EXPECT_GT(wrapped, count / 4) << where << ": the frames should wrap often";
    });
}

INSTANTIATE_TEST_SUITE_P(every_kernel, lanes_identity, testing::ValuesIn(lane_isas),
                         [](const testing::TestParamInfo<lane_isa>& p) { return std::string(kernel_of(p.param).name); });

// The console program's datapath and the modes of 32-bit products run in
// lanes; the modes whose products or shifts lanes cannot hold go the one-frame way.
TEST(lanes_fit, DefaultAndTheModesOfHalvedProductsRunInLanes)
{
    for (const mode& m : modes) {
        datapath_config c;
        c.points = 1024;
        m.change(c);
        fft_plan plan;
        ASSERT_FALSE(build_plan(c, plan));
        // A shift per frame differs from lane to lane; without the halving
        // after the second stage, the products of the core's outputs may
        // reach 2^31.
        const std::string name = m.name;
        const bool expect = name != "block-float" && name != "unscaled" && name != "schedule";
        EXPECT_EQ(plan.lanes, expect) << m.name;
    }
    datapath_config wide;
    wide.input_bits = wide.phase_bits = 24;
    fft_plan plan;
    ASSERT_FALSE(build_plan(wide, plan));
    EXPECT_FALSE(plan.lanes) << "24-bit products need 48 bits";
}

// One frame with the butterflies of a rank in lanes, against the same
// one-frame code on the same kinds of frames: every word, float bit, wrap,
// exponent, shift and butterfly record; and transform_frame, which picks the
// best of these kernels, gives the same too.
class single_identity : public testing::TestWithParam<lane_isa> {};

TEST_P(single_identity, SameWordsImagesAndWrapsAsTheOneFrameCode)
{
    const one_frame_kernel kernel = one_frame_kernel_of(GetParam());
    if (kernel.run == nullptr || !lane_isa_runs(GetParam())) {
        std::printf("[ NOT RUN  ] %s one-frame lanes: this processor (or this build) does not run them; not tested "
                    "here\n",
                    kernel_of(GetParam()).name);
        return;
    }
    for_every_plan([&](const mode& m, uint32_t n, const fft_plan& plan) {
        const std::size_t count = n <= 64 ? 800 : (n <= 256 ? 120 : (n <= 1024 ? 24 : 8));
        generator g{n * 104729u + static_cast<uint64_t>(m.name[1])};
        const std::string where = std::string(m.name) + " at " + std::to_string(n) + " points, " + kernel.name;
        std::size_t taken = 0, wrapped = 0;
        for (std::size_t f = 0; f < count; ++f) {
            const std::vector<cmplx> frame = make_frame(g, n, static_cast<int>(f % 4), f % 37 == 5);
            std::vector<cmplx> expected = frame, got = frame, through_entry = frame;
            frame_outcome expected_out, got_out, entry_out;
            std::vector<wrap_tally> expected_bw(plan.butterflies), got_bw(plan.butterflies),
                entry_bw(plan.butterflies);
            silent_events silent;
            ASSERT_EQ(transform_frame_with(silent, plan, expected.data(), expected_out, expected_bw.data()),
                      datapath_status::ok);
            std::vector<cmplx> probe = frame;
            frame_outcome probe_out;
            taken += kernel.run(plan, one_frame_of(plan), probe.data(), probe_out, nullptr);
            ASSERT_EQ(transform_frame_on(kernel, plan, got.data(), got_out, got_bw.data()), datapath_status::ok);
            ASSERT_EQ(transform_frame(plan, through_entry.data(), entry_out, entry_bw.data()),
                      datapath_status::ok);
            wrapped += has_wraps(expected_out.wraps);
            for (const auto& [result, out, bw] :
                 {std::tie(got, got_out, got_bw), std::tie(through_entry, entry_out, entry_bw)}) {
                for (uint32_t k = 0; k < n; ++k)
                    ASSERT_EQ(std::memcmp(&expected[k], &result[k], sizeof(cmplx)), 0)
                        << where << ", frame " << f << ", bin " << k << ": " << describe(result[k])
                        << ", expected " << describe(expected[k]);
                ASSERT_EQ(out.wraps.adder, expected_out.wraps.adder) << where << ", frame " << f;
                ASSERT_EQ(out.wraps.multiplier, expected_out.wraps.multiplier) << where << ", frame " << f;
                ASSERT_EQ(out.exponent, expected_out.exponent) << where;
                ASSERT_EQ(out.shifts, expected_out.shifts) << where;
                for (uint32_t b = 0; b < plan.butterflies; ++b) {
                    ASSERT_EQ(bw[b].adder, expected_bw[b].adder) << where << ", frame " << f << ", butterfly " << b;
                    ASSERT_EQ(bw[b].multiplier, expected_bw[b].multiplier)
                        << where << ", frame " << f << ", butterfly " << b;
                }
            }
        }
        // The lanes took most frames of a plan with lanes (a frame with a
        // word beyond 31 bits goes the one-frame way), and none of one without.
        if (plan.lanes) {
            EXPECT_GE(taken * 2, count) << where;
        } else {
            EXPECT_EQ(taken, 0u) << where;
        }
        EXPECT_GT(wrapped, count / 4) << where << ": the frames should wrap often";
    });
}

INSTANTIATE_TEST_SUITE_P(every_kernel, single_identity, testing::ValuesIn(lane_isas),
                         [](const testing::TestParamInfo<lane_isa>& p) { return std::string(kernel_of(p.param).name); });

}  // namespace

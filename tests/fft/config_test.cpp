// The configurable datapath: the check of a description, the formats that
// follow from it, the rounding and saturation primitives, and the modes
// against properties that hold whatever the code: a schedule of twos is the
// halving datapath, saturation changes no frame that did not overflow,
// truncation's bias against convergent rounding's, the two products within
// a derived distance, inverse after forward, block floating point, unscaled
// against a direct DFT through the same phase factors.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "fft/datapath.h"
#include "fft/frame.h"
#include "fft/plan.h"
#include "fixed/multipliers.h"
#include "fixed/registers.h"

namespace {

// ---- descriptions -----------------------------------------------------------

datapath_config with_points(uint32_t n)
{
    datapath_config c;
    c.points = n;
    return c;
}

datapath_config scheduled(uint32_t n, std::vector<int> shifts)
{
    datapath_config c = with_points(n);
    c.scaling = scaling_mode::schedule;
    c.schedule = std::move(shifts);
    return c;
}

datapath_config scaled(uint32_t n, scaling_mode m)
{
    datapath_config c = with_points(n);
    c.scaling = m;
    return c;
}

TEST(check_datapath, every_fault_names_its_field)
{
    struct refused {
        const char* what;
        datapath_config config;
        datapath_fault fault;
        std::string message;
    };
    std::vector<refused> cases;
    auto add = [&](const char* what, datapath_config c, datapath_fault f, std::string m) {
        cases.push_back({what, std::move(c), f, std::move(m)});
    };
    datapath_config c;
    c = {};
    c.input_bits = 7;
    add("narrow samples", c, datapath_fault::input_bits, "input_bits: 7 is outside 8 to 32 bits");
    c = {};
    c.input_bits = 33;
    add("wide samples", c, datapath_fault::input_bits, "input_bits: 33 is outside 8 to 32 bits");
    c = {};
    c.phase_bits = 0;
    add("no phase bits", c, datapath_fault::phase_bits, "phase_bits: 0 is outside 8 to 32 bits");
    add("schedule too short", scheduled(256, {2, 2, 1}), datapath_fault::scaling,
        "scaling: the schedule 2,2,1 has 3 shifts, but 256 points have 4 ranks: give one shift (0, 1 or 2) a rank");
    add("schedule too long", scheduled(16, {2, 2, 2}), datapath_fault::scaling,
        "scaling: the schedule 2,2,2 has 3 shifts, but 16 points have 2 ranks: give one shift (0, 1 or 2) a rank");
    add("shift of 3", scheduled(64, {2, 3, 1}), datapath_fault::scaling,
        "scaling: the shift 3 of rank 1 is not 0, 1 or 2 bits");
    add("negative shift", scheduled(64, {-1, 2, 2}), datapath_fault::scaling,
        "scaling: the shift -1 of rank 0 is not 0, 1 or 2 bits");
    c = scaled(16, scaling_mode::unscaled);
    c.schedule = {2, 2};
    add("schedule beside a scaling", c, datapath_fault::scaling,
        "scaling: a schedule (2,2) is given beside the scaling unscaled; a schedule is a scaling of its own");
    c = {};
    c.scaling = static_cast<scaling_mode>(7);
    add("no scaling", c, datapath_fault::scaling,
        "scaling: 7 is not one of halve, schedule, unscaled, block-float (numbered from 0)");
    c = {};
    c.rounding = static_cast<rounding_mode>(3);
    add("no rounding", c, datapath_fault::rounding,
        "rounding: 3 is not one of truncate, half-up, convergent (numbered from 0)");
    c = {};
    c.overflow = static_cast<overflow_mode>(-1);
    add("no overflow", c, datapath_fault::overflow, "overflow: -1 is not one of wrap, saturate (numbered from 0)");
    c = {};
    c.product = static_cast<product_mode>(2);
    add("no product", c, datapath_fault::product,
        "product: 2 is not one of 3-multiply, 4-multiply (numbered from 0)");
    c = {};
    c.direction = static_cast<direction_mode>(2);
    add("no direction", c, datapath_fault::direction,
        "direction: 2 is not one of forward, inverse (numbered from 0)");
    c = {};
    c.order = static_cast<order_mode>(9);
    add("no order", c, datapath_fault::order, "order: 9 is not one of natural, digit-reversed (numbered from 0)");
    c = scaled(256, scaling_mode::unscaled);
    c.adder_bits = 25;
    add("adders too narrow to grow", c, datapath_fault::adder_bits,
        "adder_bits: 25 is too narrow for unscaled growth through 4 ranks with 16-bit samples: give at least 26, "
        "or 0 for that width");
    c = scheduled(256, {2, 2, 1, 0});
    c.multiplier_bits = 18;
    add("multipliers too narrow for a schedule", c, datapath_fault::multiplier_bits,
        "multiplier_bits: 18 is too narrow for the schedule 2,2,1,0 with 16-bit samples: give at least 19, "
        "or 0 for that width");
    c = {};
    c.adder_bits = 16;
    add("adders without a carry bit", c, datapath_fault::adder_bits,
        "adder_bits: 16 is too narrow for 16-bit samples halved at every adder stage: give at least 17, "
        "or 0 for that width");
    c = scaled(16, scaling_mode::block_float);
    c.input_bits = 12;
    c.adder_bits = 13;
    add("block floating point without headroom", c, datapath_fault::adder_bits,
        "adder_bits: 13 is too narrow for block floating point with 12-bit samples: give at least 14, "
        "or 0 for that width");
    c = {};
    c.adder_bits = 64;
    add("adders beyond 63 bits", c, datapath_fault::adder_bits,
        "adder_bits: 64 is wider than the widest register the model holds, 63 bits");
    c = {};
    c.multiplier_bits = -4;
    add("a negative width", c, datapath_fault::multiplier_bits,
        "multiplier_bits: -4 is not a width; give 0 for the width the scaling needs");
    add("points first", with_points(48), datapath_fault::points,
        "points: 48 is not a power of 4 from 16 to 4096");

    for (const refused& r : cases) {
        SCOPED_TRACE(r.what);
        const datapath_error e = check_datapath(r.config);
        EXPECT_EQ(e.fault, r.fault);
        EXPECT_EQ(e.message, r.message);
        fft_plan plan;
        plan.points = 7;
        EXPECT_TRUE(build_plan(r.config, plan));
        EXPECT_EQ(plan.points, 7u) << "a refused description changed the plan";
    }
}

TEST(check_datapath, the_widest_and_narrowest_descriptions_build)
{
    std::vector<datapath_config> accepted;
    for (int bits : {8, 12, 24, 31, 32})
        for (scaling_mode m : {scaling_mode::halve, scaling_mode::unscaled, scaling_mode::block_float}) {
            datapath_config c = scaled(4096, m);
            c.input_bits = c.phase_bits = bits;
            accepted.push_back(c);
        }
    accepted.push_back(scheduled(4096, {0, 0, 0, 0, 0, 0}));
    datapath_config wide = with_points(64);
    wide.adder_bits = wide.multiplier_bits = 63;
    accepted.push_back(wide);
    for (const datapath_config& c : accepted) {
        SCOPED_TRACE(c.input_bits);
        EXPECT_FALSE(check_datapath(c)) << check_datapath(c).message;
        fft_plan plan;
        EXPECT_FALSE(build_plan(c, plan));
    }
}

// ---- what follows from a description --------------------------------------

TEST(formats_of, every_register_as_a_function_of_the_description)
{
    struct row {
        const char* what;
        datapath_config config;
        int fraction, phase_fraction, adder, multiplier, phase_adder, word, exponent;
        bool spec;
    };
    datapath_config narrow = with_points(64);
    narrow.input_bits = 12;
    narrow.phase_bits = 10;
    datapath_config wide_phase = with_points(16);
    wide_phase.phase_bits = 32;
    datapath_config bfp = scaled(1024, scaling_mode::block_float);
    datapath_config explicit_widths = with_points(16);
    explicit_widths.adder_bits = 17;
    explicit_widths.multiplier_bits = 16;
    datapath_config modes = with_points(256);
    modes.product = product_mode::four_multiply;
    modes.direction = direction_mode::inverse;
    modes.order = order_mode::digit_reversed;
    datapath_config saturating = with_points(16);
    saturating.overflow = overflow_mode::saturate;
    datapath_config unscaled32 = scaled(4096, scaling_mode::unscaled);
    unscaled32.input_bits = 32;
    const row rows[] = {
        // the console program's: 17-bit adders, 16-bit multipliers, DFT / 16
        {"default", datapath_config{}, 15, 15, 17, 16, 17, 32, 4, true},
        {"explicit default widths", explicit_widths, 15, 15, 17, 16, 17, 32, 4, true},
        {"modes that leave the arithmetic", modes, 15, 15, 17, 16, 17, 32, 8, true},
        {"saturation", saturating, 15, 15, 17, 16, 17, 32, 4, false},
        {"12-bit samples, 10-bit phase factors", narrow, 11, 9, 13, 12, 11, 32, 6, false},
        // three bits of growth: 2 + 2 + 1 + 0 shifts of 8
        {"schedule 2,2,1,0", scheduled(256, {2, 2, 1, 0}), 15, 15, 20, 19, 17, 32, 5, false},
        {"a schedule of twos", scheduled(64, {2, 2, 2}), 15, 15, 17, 16, 17, 32, 6, false},
        {"unscaled at 1024", scaled(1024, scaling_mode::unscaled), 15, 15, 28, 28, 17, 32, 0, false},
        {"unscaled 32-bit samples at 4096", unscaled32, 31, 15, 46, 46, 17, 64, 0, false},
        {"block floating point", bfp, 15, 15, 18, 18, 17, 32, -1, false},
        // W^0 = 2^31 needs 33 bits
        {"32-bit phase factors", wide_phase, 15, 31, 17, 16, 33, 64, 4, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_FALSE(check_datapath(r.config)) << check_datapath(r.config).message;
        const datapath_formats f = formats_of(r.config);
        EXPECT_EQ(f.registers.fraction, r.fraction);
        EXPECT_EQ(f.registers.phase_fraction, r.phase_fraction);
        EXPECT_EQ(f.registers.adder_bits, r.adder);
        EXPECT_EQ(f.registers.multiplier_bits, r.multiplier);
        EXPECT_EQ(f.registers.phase_adder_bits, r.phase_adder);
        EXPECT_EQ(f.word_bits, r.word);
        EXPECT_EQ(f.exponent, r.exponent);
        EXPECT_EQ(f.default_datapath, r.spec);
    }
}

TEST(parse_scaling, names_and_schedules)
{
    datapath_config c;
    std::string why;
    ASSERT_TRUE(parse_scaling("2,2,1,0", c, why));
    EXPECT_EQ(c.scaling, scaling_mode::schedule);
    EXPECT_EQ(c.schedule, (std::vector<int>{2, 2, 1, 0}));
    EXPECT_EQ(scaling_text(c), "2,2,1,0");
    ASSERT_TRUE(parse_scaling("1, 0", c, why));
    EXPECT_EQ(c.schedule, (std::vector<int>{1, 0}));
    ASSERT_TRUE(parse_scaling("block-float", c, why));
    EXPECT_EQ(c.scaling, scaling_mode::block_float);
    EXPECT_TRUE(c.schedule.empty());
    EXPECT_EQ(scaling_text(c), "block-float");
    for (const char* bad : {"", "schedule", "halves", "2,,1", "2,1,", "2;1", "2 1", "x"}) {
        datapath_config d;
        EXPECT_FALSE(parse_scaling(bad, d, why)) << bad;
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(d, datapath_config{}) << bad;
    }
}

// ---- the primitives ---------------------------------------------------------

// v / 2^n rounded, from the exact quotient and remainder.
int64_t rounded_quotient(int64_t v, int n, rounding_mode m)
{
    const int64_t d = int64_t{1} << n;
    const int64_t q = v >= 0 ? v / d : -((-v + d - 1) / d);  // floor
    const int64_t r = v - q * d;                             // 0 <= r < d
    switch (m) {
    case rounding_mode::truncate: return q;
    case rounding_mode::half_up: return 2 * r >= d ? q + 1 : q;
    case rounding_mode::convergent: return 2 * r > d || (2 * r == d && q % 2 != 0) ? q + 1 : q;
    }
    return q;
}

TEST(round_shift, every_value_of_a_range_against_the_exact_quotient)
{
    for (int n = 0; n <= 5; ++n)
        for (int64_t v = -300; v <= 300; ++v) {
            EXPECT_EQ(round_shift<rounding_mode::truncate>(v, n), rounded_quotient(v, n, rounding_mode::truncate));
            EXPECT_EQ(round_shift<rounding_mode::half_up>(v, n), rounded_quotient(v, n, rounding_mode::half_up));
            EXPECT_EQ(round_shift<rounding_mode::convergent>(v, n),
                      rounded_quotient(v, n, rounding_mode::convergent))
                << v << " / 2^" << n;
        }
    // and at the ends of the 128-bit type, where an added half must not overflow
    const exact128 big = exact128{1} << 100;
    EXPECT_TRUE(round_shift<rounding_mode::convergent>(big + 3, 1) == (big >> 1) + 2);
    EXPECT_TRUE(round_shift<rounding_mode::half_up>(-big - 1, 1) == -(big >> 1));
}

TEST(round_shift, mean_error_over_a_period_truncation_half_up_and_convergent)
{
    // Over every residue of 2^n, the error of a shift by n bits has the mean
    // -(2^n - 1) / 2^(n+1) for truncation (-0.25 for a halving, toward -0.5
    // for many bits), +1 / 2^(n+1) for half up (its ties) and 0 for
    // convergent rounding.
    for (int n = 1; n <= 8; ++n) {
        const int64_t period = int64_t{1} << (n + 1);  // both parities of the kept part
        double sum[3] = {};
        for (int64_t v = 0; v < period; ++v) {
            const double exact = static_cast<double>(v) / static_cast<double>(int64_t{1} << n);
            sum[0] += static_cast<double>(round_shift<rounding_mode::truncate>(v, n)) - exact;
            sum[1] += static_cast<double>(round_shift<rounding_mode::half_up>(v, n)) - exact;
            sum[2] += static_cast<double>(round_shift<rounding_mode::convergent>(v, n)) - exact;
        }
        const double two_n = std::ldexp(1.0, n), values = std::ldexp(1.0, n + 1);
        EXPECT_DOUBLE_EQ(sum[0] / values, -(two_n - 1) / (2 * two_n)) << n;
        EXPECT_DOUBLE_EQ(sum[1] / values, 1 / (2 * two_n)) << n;
        EXPECT_DOUBLE_EQ(sum[2] / values, 0.0) << n;
    }
}

TEST(register_cut, wrap_and_saturation_at_the_width_and_every_change_counted)
{
    using wrap = arithmetic<rounding_mode::truncate, overflow_mode::wrap>;
    using clamp = arithmetic<rounding_mode::truncate, overflow_mode::saturate>;
    const struct {
        int64_t exact;
        int bits;
        int32_t wrapped, saturated;
        bool changed;
    } cases[] = {
        {65535, 17, 65535, 65535, false},   {65536, 17, -65536, 65535, true},
        {-65536, 17, -65536, -65536, false}, {-65537, 17, 65535, -65536, true},
        {131070, 17, -2, 65535, true},       {32768, 16, -32768, 32767, true},
        {int64_t{1} << 31, 32, INT32_MIN, INT32_MAX, true}, {-(int64_t{1} << 31), 32, INT32_MIN, INT32_MIN, false},
    };
    for (const auto& c : cases) {
        uint32_t events = 0;
        EXPECT_EQ((register_cut<wrap, int32_t>(c.exact, c.bits, events)), c.wrapped) << c.exact;
        EXPECT_EQ((register_cut<clamp, int32_t>(c.exact, c.bits, events)), c.saturated) << c.exact;
        EXPECT_EQ(events, c.changed ? 2u : 0u) << c.exact;
    }
    // 64-bit words formed in 128 bits
    uint32_t events = 0;
    const exact128 over = exact128{1} << 45;
    EXPECT_EQ((register_cut<wrap, int64_t>(over, 46, events)), -(int64_t{1} << 45));
    EXPECT_EQ((register_cut<clamp, int64_t>(over, 46, events)), (int64_t{1} << 45) - 1);
    EXPECT_EQ((register_cut<clamp, int64_t>(-over, 46, events)), -(int64_t{1} << 45));
    EXPECT_EQ(events, 2u);
}

// ---- frames -----------------------------------------------------------------

// A fixed 64-bit generator, the same on every platform.
struct generator {
    uint64_t z;
    uint64_t next()
    {
        z += 0x9e3779b97f4a7c15u;
        uint64_t m = z;
        m = (m ^ (m >> 30)) * 0xbf58476d1ce4e5b9u;
        m = (m ^ (m >> 27)) * 0x94d049bb133111ebu;
        return m ^ (m >> 31);
    }
    // uniform in [-1, 1)
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-52 - 1.0; }
};

// A frame of words within `bits`-bit samples: parts uniform in
// [-a, a) of full scale, the float images word / 2^(bits - 1).
template <class Word = int32_t>
std::vector<basic_cmplx<Word>> random_frame(generator& g, uint32_t n, int bits, double a)
{
    const double full = std::ldexp(1.0, bits - 1);
    std::vector<basic_cmplx<Word>> f(n);
    for (auto& v : f) {
        const auto word = [&] {
            const double w = std::floor(g.unit() * a * full);
            return static_cast<Word>(std::clamp(w, -full, full - 1));
        };
        v.rx = word();
        v.ix = word();
        v.r = static_cast<float>(static_cast<double>(v.rx) / full);
        v.i = static_cast<float>(static_cast<double>(v.ix) / full);
    }
    return f;
}

// Every part at full scale with the worst signs for the first sums and the
// pre-adders: all one corner, alternating corners, and corners that a
// butterfly's rotations line up.
template <class Word = int32_t>
std::vector<std::vector<basic_cmplx<Word>>> corner_frames(uint32_t n, int bits)
{
    const Word hi = static_cast<Word>((int64_t{1} << (bits - 1)) - 1), lo = static_cast<Word>(-hi - 1);
    std::vector<std::vector<basic_cmplx<Word>>> frames;
    const Word corners[4][2] = {{hi, lo}, {lo, hi}, {lo, lo}, {hi, hi}};
    for (int c = 0; c < 4; ++c)
        for (int pattern = 0; pattern < 3; ++pattern) {
            std::vector<basic_cmplx<Word>> f(n);
            for (uint32_t k = 0; k < n; ++k) {
                // constant, alternating by sample, rotating by -j a sample
                const int turn = pattern == 0 ? 0 : pattern == 1 ? static_cast<int>(k % 2) * 2 : static_cast<int>(k % 4);
                const Word* corner = corners[(c + turn) % 4];
                f[k] = basic_cmplx<Word>{0, 0, corner[0], corner[1]};
            }
            frames.push_back(f);
        }
    return frames;
}

template <class Word>
struct run_result {
    std::vector<basic_cmplx<Word>> out;
    frame_outcome outcome;
    std::vector<wrap_tally> per_butterfly;
    datapath_status status;
};

template <class Word>
run_result<Word> run(const fft_plan& plan, std::vector<basic_cmplx<Word>> frame)
{
    run_result<Word> r;
    r.per_butterfly.assign(plan.butterflies, wrap_tally{});
    r.status = transform_frame(plan, frame.data(), r.outcome, r.per_butterfly.data());
    r.out = std::move(frame);
    return r;
}

fft_plan plan_of(const datapath_config& c)
{
    fft_plan p;
    const datapath_error e = build_plan(c, p);
    EXPECT_FALSE(e) << e.message;
    return p;
}

template <class Word>
bool same_words(const std::vector<basic_cmplx<Word>>& a, const std::vector<basic_cmplx<Word>>& b)
{
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].rx != b[k].rx || a[k].ix != b[k].ix)
            return false;
    return a.size() == b.size();
}

uint32_t events(const frame_outcome& o) { return o.wraps.adder + o.wraps.multiplier; }

// The output words of a frame through a plan of either word width.
std::vector<int64_t> words_of(const fft_plan& plan, const std::vector<cmplx>& frame)
{
    std::vector<int64_t> words;
    if (wide_words(plan)) {
        std::vector<cmplx64> wide(frame.size());
        for (std::size_t k = 0; k < frame.size(); ++k)
            wide[k] = cmplx64{frame[k].r, frame[k].i, frame[k].rx, frame[k].ix};
        for (const cmplx64& v : run(plan, wide).out)
            words.insert(words.end(), {v.rx, v.ix});
    } else {
        for (const cmplx& v : run(plan, frame).out)
            words.insert(words.end(), {v.rx, v.ix});
    }
    return words;
}

TEST(modes, a_schedule_of_twos_is_the_halving_datapath_bit_for_bit)
{
    // The generic instantiation (runtime formats and shifts) against the
    // console program's (formats at compile time), wraps and all, on frames
    // that overflow and frames that do not, with both products.
    for (uint32_t n : {16u, 64u, 256u}) {
        for (product_mode p : {product_mode::three_multiply, product_mode::four_multiply}) {
            datapath_config halving = with_points(n), twos = scheduled(n, std::vector<int>(rank_count(n), 2));
            halving.product = twos.product = p;
            const fft_plan a = plan_of(halving), b = plan_of(twos);
            ASSERT_TRUE(a.formats.default_datapath);
            ASSERT_FALSE(b.formats.default_datapath);
            generator g{n};
            for (int f = 0; f < 40; ++f) {
                const auto frame = random_frame(g, n, 17, f % 2 ? 1.0 : 0.4);
                const auto x = run(a, frame), y = run(b, frame);
                ASSERT_TRUE(same_words(x.out, y.out)) << n << " points, frame " << f;
                for (std::size_t k = 0; k < frame.size(); ++k) {
                    ASSERT_EQ(x.out[k].r, y.out[k].r);
                    ASSERT_EQ(x.out[k].i, y.out[k].i);
                }
                EXPECT_EQ(x.outcome.wraps.adder, y.outcome.wraps.adder);
                EXPECT_EQ(x.outcome.wraps.multiplier, y.outcome.wraps.multiplier);
                EXPECT_EQ(x.outcome.exponent, y.outcome.exponent);
            }
        }
    }
}

TEST(modes, words_of_64_bits_give_the_words_of_32_where_nothing_overflows)
{
    // 40-bit adders need 64-bit words; the same datapath with 32-bit adders
    // computes the same values while no register overflows.
    for (scaling_mode m : {scaling_mode::halve, scaling_mode::unscaled, scaling_mode::block_float}) {
        datapath_config narrow = scaled(256, m), wide = scaled(256, m);
        narrow.adder_bits = narrow.multiplier_bits = 32;
        wide.adder_bits = wide.multiplier_bits = 40;
        const fft_plan a = plan_of(narrow), b = plan_of(wide);
        ASSERT_FALSE(wide_words(a));
        ASSERT_TRUE(wide_words(b));
        generator g{7};
        for (int f = 0; f < 10; ++f) {
            const auto frame = random_frame(g, 256, 16, 1.0);
            std::vector<cmplx64> frame64(frame.size());
            for (std::size_t k = 0; k < frame.size(); ++k)
                frame64[k] = cmplx64{frame[k].r, frame[k].i, frame[k].rx, frame[k].ix};
            const auto x = run(a, frame);
            const auto y = run(b, frame64);
            ASSERT_EQ(events(x.outcome), 0u);
            ASSERT_EQ(events(y.outcome), 0u);
            for (std::size_t k = 0; k < frame.size(); ++k) {
                ASSERT_EQ(x.out[k].rx, y.out[k].rx) << mode_name(m) << " bin " << k;
                ASSERT_EQ(x.out[k].ix, y.out[k].ix);
                ASSERT_EQ(x.out[k].r, y.out[k].r);
            }
            EXPECT_EQ(x.outcome.exponent, y.outcome.exponent);
        }
    }
    // and a frame of the wrong words is refused before anything is computed
    datapath_config unscaled24 = scaled(1024, scaling_mode::unscaled);
    unscaled24.input_bits = 24;
    const fft_plan wide = plan_of(unscaled24);
    std::vector<cmplx> frame(1024, cmplx{0, 0, 5, 5});
    frame_outcome out;
    EXPECT_EQ(transform_frame(wide, frame.data(), out), datapath_status::word_mismatch);
    EXPECT_EQ(frame[0].rx, 5);
}

TEST(modes, saturating_never_changes_a_frame_that_did_not_overflow_under_wrap)
{
    // Up to the first overflow the two datapaths compute the same values, so
    // a frame without one is the same frame, and a frame with one overflows
    // first in the same butterfly under both.
    int quiet = 0, overflowed = 0;
    for (uint32_t n : {16u, 64u, 256u}) {
        for (rounding_mode r : {rounding_mode::truncate, rounding_mode::convergent}) {
            datapath_config wrapping = with_points(n), saturating = with_points(n);
            wrapping.rounding = saturating.rounding = r;
            saturating.overflow = overflow_mode::saturate;
            const fft_plan a = plan_of(wrapping), b = plan_of(saturating);
            generator g{n + 5};
            for (int f = 0; f < 60; ++f) {
                // amplitudes from quiet to beyond full scale (17-bit words)
                const auto frame = random_frame(g, n, 17, 0.2 + 0.03 * f);
                const auto x = run(a, frame), y = run(b, frame);
                const auto first = [](const run_result<int32_t>& res) {
                    for (std::size_t k = 0; k < res.per_butterfly.size(); ++k)
                        if (has_wraps(res.per_butterfly[k]))
                            return k;
                    return res.per_butterfly.size();
                };
                if (events(x.outcome) == 0) {
                    ++quiet;
                    ASSERT_TRUE(same_words(x.out, y.out)) << n << " frame " << f;
                    ASSERT_EQ(events(y.outcome), 0u);
                } else {
                    ++overflowed;
                    ASSERT_NE(events(y.outcome), 0u);
                    ASSERT_EQ(first(x), first(y));
                    EXPECT_EQ(x.per_butterfly[first(x)].adder != 0, y.per_butterfly[first(y)].adder != 0);
                }
            }
        }
    }
    // both kinds of frame were met
    EXPECT_GT(quiet, 50);
    EXPECT_GT(overflowed, 50);
}

// The exact DFT / N of the integer images, in LSB units.
std::vector<std::complex<long double>> exact_dft(const std::vector<cmplx>& x, long double scale)
{
    const std::size_t n = x.size();
    const long double two_pi = 6.283185307179586476925286766559L;
    std::vector<std::complex<long double>> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<long double> s = 0;
        for (std::size_t m = 0; m < n; ++m)
            s += std::complex<long double>(x[m].rx, x[m].ix) *
                 std::polar(1.0L, -two_pi * static_cast<long double>((k * m) % n) / static_cast<long double>(n));
        out[k] = s * scale;
    }
    return out;
}

TEST(modes, bin_0_bias_is_a_quarter_lsb_a_truncating_halving_and_none_for_convergent_rounding)
{
    // Bin 0 is output 0 of every butterfly it passes: no product, the sum of
    // four values in each rank, shifted. Each halving on the way drops one
    // bit that is 0 or 1 with equal chance on random frames: truncation
    // loses half of it on average (-1/4 LSB a halving), half up gains as
    // much and convergent rounding's ties cancel. An error passes the rest
    // of its rank (a stage-1 error: a sum of two, then the second shift) and
    // every later rank (a sum of four, then its shift) multiplied by the sum
    // and divided by the shift: unchanged where each rank halves twice,
    // times 2 and 4 after a rank that shifts by 1 and 0.
    struct schedule_case {
        uint32_t n;
        std::vector<int> shifts;
    };
    const schedule_case cases[] = {{16, {2, 2}}, {64, {2, 2, 2}}, {256, {2, 2, 1, 0}}};
    for (const schedule_case& sc : cases) {
        int halvings = 0;
        double gain_weighted = 0;  // the halvings, each times what it passes
        for (int s : sc.shifts) {
            const stage_shifts st = stages_of(s);
            gain_weighted = gain_weighted * 4 / (1 << s) + st.first * 2.0 / (1 << st.second) + st.second;
            halvings += s;
        }
        const double want[3] = {-0.25 * gain_weighted, 0.25 * gain_weighted, 0.0};
        const rounding_mode modes[3] = {rounding_mode::truncate, rounding_mode::half_up, rounding_mode::convergent};
        for (int m = 0; m < 3; ++m) {
            datapath_config c = scheduled(sc.n, sc.shifts);
            c.rounding = modes[m];
            const fft_plan plan = plan_of(c);
            generator g{99};
            const int frames = 3000;
            double sum = 0, squares = 0;
            for (int f = 0; f < frames; ++f) {
                const auto frame = random_frame(g, sc.n, 16, 0.4);
                const auto r = run(plan, frame);
                ASSERT_EQ(events(r.outcome), 0u);
                // DFT bin 0 divided by 2^(the shifts), in output LSB
                long double re = 0, im = 0;
                for (const cmplx& v : frame) {
                    re += v.rx;
                    im += v.ix;
                }
                const long double scale = std::ldexp(1.0L, -halvings);
                for (const double e : {static_cast<double>(r.out[0].rx - re * scale),
                                       static_cast<double>(r.out[0].ix - im * scale)}) {
                    sum += e;
                    squares += e * e;
                }
            }
            const double count = 2.0 * frames, mean = sum / count;
            const double standard_error = std::sqrt((squares / count - mean * mean) / count);
            EXPECT_NEAR(mean, want[m], 5 * standard_error + 1e-9)
                << sc.n << " points, " << mode_name(modes[m]) << ", " << halvings << " halvings";
        }
    }
}

TEST(modes, the_3_and_4_multiply_products_differ_by_a_bounded_number_of_lsb)
{
    // Both approximate w x / 2^G. The 4-multiply product truncates each of
    // its four products (a part is off by less than 2 LSB). The 3-multiply
    // product halves its pre-additions: (xr - xi) loses up to 1 LSB, times
    // |wi| / 2^G <= 1, and (wr -+ wi) up to one phase-factor LSB, which moves
    // the product by |x| / 2^G; with its two truncated products a part is off
    // by less than 3 + |x| / 2^G. So the two differ by less than
    // 5 + |x| / 2^G LSB a part, in every rounding mode.
    for (int bits : {8, 16, 24}) {
        for (rounding_mode r : {rounding_mode::truncate, rounding_mode::half_up, rounding_mode::convergent}) {
            datapath_config c = with_points(64);
            c.input_bits = c.phase_bits = bits;
            c.rounding = r;
            // no pre-adder or product overflows for data within bits + 1
            c.adder_bits = c.multiplier_bits = bits + 3;
            const fft_plan plan = plan_of(c);
            const register_formats f = plan.formats.registers;
            generator g{static_cast<uint64_t>(bits)};
            double worst = 0;
            for (int k = 0; k < 20000; ++k) {
                const cmplx w = plan.phase_table[g.next() % 64];
                const double full = std::ldexp(1.0, bits);  // data within the adders' bits + 1
                const cmplx x{0, 0, static_cast<int32_t>(std::floor(g.unit() * full)),
                              static_cast<int32_t>(std::floor(g.unit() * full))};
                silent_events ev;
                wrap_tally wraps;
                cmplx p3{}, p4{};
                with_arithmetic(r, overflow_mode::wrap, [&](auto a) {
                    cmplx_mul_3_with<decltype(a)>(ev, wraps, f, w, x, p3);
                    cmplx_mul_4_with<decltype(a)>(ev, wraps, f, w, x, p4);
                    return 0;
                });
                ASSERT_FALSE(has_wraps(wraps));
                const double bound = 5 + std::max(std::fabs(x.rx), std::fabs(x.ix)) / std::ldexp(1.0, f.phase_fraction);
                const double d = std::max(std::fabs(p3.rx - p4.rx), std::fabs(p3.ix - p4.ix));
                ASSERT_LT(d, bound) << bits << " bits, w = (" << w.rx << ", " << w.ix << "), x = (" << x.rx << ", "
                                    << x.ix << ")";
                worst = std::max(worst, d);
            }
            EXPECT_GT(worst, 0.0);  // they do differ
        }
    }
}

TEST(modes, digit_reversed_order_is_the_natural_spectrum_before_its_reordering)
{
    for (uint32_t n : {16u, 256u, 1024u}) {
        datapath_config natural = with_points(n), reversed = with_points(n);
        reversed.order = order_mode::digit_reversed;
        const fft_plan a = plan_of(natural), b = plan_of(reversed);
        generator g{3};
        const auto frame = random_frame(g, n, 16, 0.5);
        const auto x = run(a, frame), y = run(b, frame);
        for (uint32_t p = 0; p < n; ++p) {
            ASSERT_EQ(y.out[p].rx, x.out[a.permutation[p]].rx) << p;
            ASSERT_EQ(y.out[p].ix, x.out[a.permutation[p]].ix) << p;
        }
    }
}

// ---- block floating point ----------------------------------------------------

TEST(block_float, never_overflows_and_its_exponent_is_the_sum_of_the_shifts_it_applied)
{
    // Full-scale random frames, frames at the corners of the sample range and
    // quiet frames, at every N and three sample widths: no register of block
    // floating point overflows, the exponent is the sum of the per-rank
    // shifts, and those shifts given as a schedule (in registers as wide)
    // compute the same words.
    for (uint32_t n : {16u, 64u, 256u, 1024u, 4096u}) {
        for (int bits : {8, 16, 24}) {
            for (rounding_mode r : {rounding_mode::truncate, rounding_mode::half_up}) {
                datapath_config bfp = scaled(n, scaling_mode::block_float);
                bfp.input_bits = bits;
                bfp.rounding = r;
                const fft_plan plan = plan_of(bfp);
                generator g{n * 31 + static_cast<uint64_t>(bits)};
                std::vector<std::vector<cmplx>> frames = corner_frames(n, bits);
                for (double a : {1.0, 1.0, 0.5, 0.01})
                    frames.push_back(random_frame(g, n, bits, a));
                for (const auto& frame : frames) {
                    const auto b = run(plan, frame);
                    ASSERT_EQ(events(b.outcome), 0u) << n << " points, " << bits << " bits";
                    int sum = 0;
                    std::vector<int> shifts;
                    for (uint32_t k = 0; k < plan.ranks; ++k) {
                        sum += b.outcome.shifts[k];
                        shifts.push_back(b.outcome.shifts[k]);
                    }
                    ASSERT_EQ(b.outcome.exponent, sum);
                    datapath_config as_schedule = scheduled(n, shifts);
                    as_schedule.input_bits = bits;
                    as_schedule.rounding = r;
                    const register_minimum least = minimum_registers(as_schedule);
                    as_schedule.adder_bits = std::max(least.adder_bits, bits + 2);
                    as_schedule.multiplier_bits = std::max(least.multiplier_bits, bits + 2);
                    const fft_plan schedule_plan = plan_of(as_schedule);
                    ASSERT_EQ(words_of(schedule_plan, frame), words_of(plan, frame))
                        << n << " points, " << bits << " bits";
                }
            }
        }
    }
}

TEST(block_float, a_quiet_frame_keeps_its_low_bits)
{
    // At a hundredth of full scale the ranks need not shift until the sums
    // grow: the exponent is below the halving datapath's log2 N, and the
    // error against the exact DFT smaller.
    const uint32_t n = 256;
    const fft_plan bfp = plan_of(scaled(n, scaling_mode::block_float)), halving = plan_of(with_points(n));
    generator g{11};
    const auto frame = random_frame(g, n, 16, 0.01);
    const auto b = run(bfp, frame), h = run(halving, frame);
    EXPECT_LT(b.outcome.exponent, h.outcome.exponent);
    const auto want = exact_dft(frame, 1.0L);
    long double noise_b = 0, noise_h = 0;
    for (uint32_t k = 0; k < n; ++k) {
        noise_b += std::norm(std::complex<long double>(b.out[k].rx, b.out[k].ix) *
                                 std::ldexp(1.0L, b.outcome.exponent) - want[k]);
        noise_h += std::norm(std::complex<long double>(h.out[k].rx, h.out[k].ix) *
                                 std::ldexp(1.0L, h.outcome.exponent) - want[k]);
    }
    EXPECT_LT(noise_b * 4, noise_h);
}

// ---- unscaled against a direct DFT through the same phase factors -----------

// A real-linear map of the plane, [[a, b], [c, d]] on (re, im).
struct map2 {
    long double a, b, c, d;
};
map2 compose(const map2& second, const map2& first)
{
    return {second.a * first.a + second.b * first.c, second.a * first.b + second.b * first.d,
            second.c * first.a + second.d * first.c, second.c * first.b + second.d * first.d};
}

// The factor by which a product multiplies, from its phase factor as the
// table holds it: the 4-multiply product multiplies by (wr + j wi) / 2^G;
// the 3-multiply product forms wr xr - wi xi as wi (xr - xi) + xr (wr - wi)
// with (wr - wi) halved and doubled again, so its real part sees
// wr' = 2 round((wr - wi) / 2) + wi, and its imaginary part
// wr'' = 2 round((wr + wi) / 2) - wi, each rounded as the datapath rounds.
map2 product_map(const cmplx& w, int phase_fraction, product_mode p, rounding_mode r)
{
    const long double g = std::ldexp(1.0L, -phase_fraction);
    long double wr1 = w.rx, wr2 = w.rx;
    if (p == product_mode::three_multiply) {
        wr1 = static_cast<long double>(2 * rounded_quotient(int64_t{w.rx} - w.ix, 1, r) + w.ix);
        wr2 = static_cast<long double>(2 * rounded_quotient(int64_t{w.rx} + w.ix, 1, r) - w.ix);
    }
    return {wr1 * g, -w.ix * g, w.ix * g, wr2 * g};
}

TEST(unscaled, equals_a_direct_dft_through_the_same_phase_factors_within_the_multiplier_rounding)
{
    // In DIF radix 4 the value at output position P = (q0 .. q(R-1)) (base-4
    // digits, the top one first) is the sum over inputs n = (d0 .. d(R-1)) of
    // x_n times, rank by rank, (-j)^(d_r q_r) and then, when q_r > 0, the
    // product by W^(q_r k_r 4^r), k_r the input's digits below r. Summed
    // directly in long double with each product's own factor, that is the
    // unscaled datapath without its roundings: adders never round, and each
    // product's rounding (under 3 LSB a part: the data pre-adder's dropped
    // bit times |wi| / 2^G and two roundings of products) reaches an output
    // through at most 4^(R-1-r) values of rank r, each passing later factors
    // of norm at most 1 + 2^(2-G). Per part:
    //   |error| <= sqrt 2 * 3 * (N - 1) / 3 * (1 + 2^(2-G))^R.
    for (uint32_t n : {16u, 64u, 256u}) {
        for (product_mode p : {product_mode::three_multiply, product_mode::four_multiply}) {
            for (rounding_mode r : {rounding_mode::truncate, rounding_mode::convergent}) {
                datapath_config c = scaled(n, scaling_mode::unscaled);
                c.product = p;
                c.rounding = r;
                c.order = order_mode::digit_reversed;
                const fft_plan plan = plan_of(c);
                const int ranks = static_cast<int>(plan.ranks), g_bits = plan.formats.registers.phase_fraction;
                const auto digit = [&](uint32_t v, int r_) { return (v >> (2 * (ranks - 1 - r_))) & 3u; };
                // the path maps, input n to output position P
                std::vector<map2> path(static_cast<std::size_t>(n) * n);
                const map2 rotate[4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};  // (-j)^m
                for (uint32_t in = 0; in < n; ++in)
                    for (uint32_t pos = 0; pos < n; ++pos) {
                        map2 m{1, 0, 0, 1};
                        for (int rk = 0; rk < ranks; ++rk) {
                            const uint32_t d = digit(in, rk), q = digit(pos, rk);
                            m = compose(rotate[(d * q) % 4], m);
                            if (q > 0) {
                                const uint32_t low = in & ((1u << (2 * (ranks - 1 - rk))) - 1);
                                const uint32_t index = q * low * (1u << (2 * rk));
                                m = compose(product_map(plan.phase_table[index], g_bits, p, r), m);
                            }
                        }
                        path[static_cast<std::size_t>(in) * n + pos] = m;
                    }
                const double bound = std::sqrt(2.0) * (n - 1) * std::pow(1 + std::ldexp(1.0, 2 - g_bits), ranks);
                generator gen{n + 17};
                std::vector<std::vector<cmplx>> frames = corner_frames(n, 16);
                for (int f = 0; f < 4; ++f)
                    frames.push_back(random_frame(gen, n, 16, 1.0));
                double worst = 0;
                for (const auto& frame : frames) {
                    const auto res = run(plan, frame);
                    ASSERT_EQ(events(res.outcome), 0u) << "unscaled overflowed";
                    ASSERT_EQ(res.outcome.exponent, 0);
                    for (uint32_t pos = 0; pos < n; ++pos) {
                        long double re = 0, im = 0;
                        for (uint32_t in = 0; in < n; ++in) {
                            const map2& m = path[static_cast<std::size_t>(in) * n + pos];
                            re += m.a * frame[in].rx + m.b * frame[in].ix;
                            im += m.c * frame[in].rx + m.d * frame[in].ix;
                        }
                        const double e = static_cast<double>(
                            std::max(std::fabs(res.out[pos].rx - re), std::fabs(res.out[pos].ix - im)));
                        ASSERT_LE(e, bound) << n << " points, " << mode_name(p) << ", " << mode_name(r)
                                            << ", position " << pos;
                        worst = std::max(worst, e);
                    }
                }
                RecordProperty("worst_lsb_" + std::to_string(n) + "_" + mode_name(p) + "_" + mode_name(r),
                               std::to_string(worst));
            }
        }
    }
}

TEST(unscaled, thirty_two_bit_samples_at_4096_points_in_64_bit_words)
{
    // 46-bit registers: full-scale corners pass every rank without an
    // overflow, and the spectrum of a constant is N times it, exactly.
    datapath_config c = scaled(4096, scaling_mode::unscaled);
    c.input_bits = 32;
    const fft_plan plan = plan_of(c);
    ASSERT_TRUE(wide_words(plan));
    for (const auto& frame : corner_frames<int64_t>(4096, 32)) {
        const auto r = run(plan, frame);
        ASSERT_EQ(events(r.outcome), 0u);
    }
    std::vector<cmplx64> dc(4096, cmplx64{0, 0, -(int64_t{1} << 31), (int64_t{1} << 31) - 1});
    const auto r = run(plan, dc);
    EXPECT_EQ(r.out[0].rx, -(int64_t{1} << 43));
    EXPECT_EQ(r.out[0].ix, ((int64_t{1} << 31) - 1) * 4096);
    for (uint32_t k = 1; k < 4096; ++k)
        ASSERT_TRUE(r.out[k].rx == 0 && r.out[k].ix == 0) << k;
}

// ---- inverse after forward ---------------------------------------------------

TEST(inverse, after_the_forward_transform_returns_the_input_within_a_derived_bound)
{
    // Forward unscaled (the DFT) in registers as wide as it needs, then the
    // inverse with every stage halved (the inverse DFT with its 1 / N), in
    // adders as wide as the forward output: x again, but for
    //  - the phase factors: each product's factor is within 1.71 2^-G of the
    //    exact one (half an LSB a part from the quantiser, one more in the
    //    3-multiply's halved pre-addition), so a rank of norm 2 (unscaled) is
    //    off by at most 2 * 1.71 2^-G in norm; over R ranks both ways this
    //    moves x by at most 2 R 1.71 2^-G |x| (Euclidean norms);
    //  - the forward products' rounding, 3 sqrt 2 a value, grown by the later
    //    ranks to at most N 3 sqrt 2, then divided by sqrt N in norm by the
    //    inverse: sqrt N 3 sqrt 2;
    //  - the inverse's own rounding: a halving core (2 sqrt 2) and a product
    //    (3 sqrt 2) a value and rank, halved in norm by each later rank:
    //    at most 2 sqrt N 5 sqrt 2.
    for (uint32_t n : {16u, 64u, 256u}) {
        for (product_mode p : {product_mode::three_multiply, product_mode::four_multiply}) {
            datapath_config fwd = scaled(n, scaling_mode::unscaled);
            fwd.product = p;
            const fft_plan forward = plan_of(fwd);
            datapath_config inv = with_points(n);
            inv.direction = direction_mode::inverse;
            inv.product = p;
            inv.adder_bits = inv.multiplier_bits = forward.formats.registers.adder_bits;
            const fft_plan inverse = plan_of(inv);
            const int g_bits = forward.formats.registers.phase_fraction;
            generator g{n * 3};
            std::vector<std::vector<cmplx>> frames = corner_frames(n, 16);
            for (int f = 0; f < 6; ++f)
                frames.push_back(random_frame(g, n, 16, f < 3 ? 1.0 : 0.1));
            for (const auto& x : frames) {
                const auto y = run(forward, x);
                ASSERT_EQ(events(y.outcome), 0u);
                const auto z = run(inverse, y.out);
                ASSERT_EQ(events(z.outcome), 0u);
                long double norm_x = 0, norm_e = 0;
                for (uint32_t k = 0; k < n; ++k) {
                    norm_x += std::norm(std::complex<long double>(x[k].rx, x[k].ix));
                    norm_e += std::norm(std::complex<long double>(z.out[k].rx - x[k].rx, z.out[k].ix - x[k].ix));
                }
                const double root_n = std::sqrt(static_cast<double>(n)), r2 = std::sqrt(2.0);
                const double bound = 2 * static_cast<double>(forward.ranks) * 1.71 * std::ldexp(1.0, -g_bits) *
                                         static_cast<double>(std::sqrt(norm_x)) +
                                     root_n * 3 * r2 + 2 * root_n * 5 * r2;
                ASSERT_LE(static_cast<double>(std::sqrt(norm_e)), bound) << n << " points, " << mode_name(p);
            }
        }
    }
}

TEST(inverse, is_the_conjugate_transform_of_the_exchanged_parts)
{
    // The inverse of a frame equals the forward transform of the frame with
    // real and imaginary parts exchanged, exchanged back: the same datapath.
    const uint32_t n = 64;
    datapath_config inv = with_points(n);
    inv.direction = direction_mode::inverse;
    const fft_plan a = plan_of(inv), b = plan_of(with_points(n));
    generator g{5};
    const auto frame = random_frame(g, n, 16, 0.7);
    auto swapped = frame;
    for (cmplx& v : swapped)
        v = cmplx{v.i, v.r, v.ix, v.rx};
    const auto x = run(a, frame), y = run(b, swapped);
    for (uint32_t k = 0; k < n; ++k) {
        ASSERT_EQ(x.out[k].rx, y.out[k].ix);
        ASSERT_EQ(x.out[k].ix, y.out[k].rx);
    }
    // and an impulse at sample 1 turns the other way round: W^(+k) in bin
    // k, so +j 0.5 / N in bin N / 4 (where the forward transform has -j)
    std::vector<cmplx> impulse(n, cmplx{0, 0, 0, 0});
    impulse[1] = cmplx{0.5f, 0, 16384, 0};
    const auto z = run(a, impulse), forward = run(b, impulse);
    EXPECT_NEAR(z.out[n / 4].rx, 0, 2);
    EXPECT_NEAR(z.out[n / 4].ix, 16384 / static_cast<int32_t>(n), 2);
    EXPECT_NEAR(forward.out[n / 4].ix, -16384 / static_cast<int32_t>(n), 2);
}

}  // namespace

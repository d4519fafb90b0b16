#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fft/ranks.h"
#include "fft/traced.h"
#include "phase/phase_table.h"
#include "tests/fixed/recording_events.h"

namespace {

constexpr double lsb = 1.0 / 32768.0;
constexpr double two_pi = 6.283185307179586476925;

using frame = std::array<cmplx, 16>;

struct table16 {
    cmplx w[16];
    table16() { build_phase_table(16, w, 1, 15); }
};

// Samples as the input reader stores them: the float as read, its image
// quantised with 15 fraction bits.
frame samples(const std::array<double, 32>& re_im)
{
    frame d{};
    for (int n = 0; n < 16; ++n) {
        d[n].r = static_cast<float>(re_im[2 * n]);
        d[n].i = static_cast<float>(re_im[2 * n + 1]);
        d[n].rx = to_fixed_input(d[n].r, 15);
        d[n].ix = to_fixed_input(d[n].i, 15);
    }
    return d;
}

bool same(const cmplx& a, const cmplx& b) { return a.r == b.r && a.i == b.i && a.rx == b.rx && a.ix == b.ix; }

TEST(butterfly_schedule, sixteen_points_rank_by_rank)
{
    // rank, i0 .. i3, l1 .. l3 of butterflies 0 to 7, worked out from the
    // loop quantities: s = 4, then 1; one group of four, then four of one.
    const uint32_t expected[8][8] = {
        {0, 0, 4, 8, 12, 0, 0, 0}, {0, 1, 5, 9, 13, 1, 2, 3}, {0, 2, 6, 10, 14, 2, 4, 6}, {0, 3, 7, 11, 15, 3, 6, 9},
        {1, 0, 1, 2, 3, 0, 0, 0},  {1, 4, 5, 6, 7, 0, 0, 0},  {1, 8, 9, 10, 11, 0, 0, 0}, {1, 12, 13, 14, 15, 0, 0, 0},
    };
    const std::vector<butterfly_site> schedule = butterfly_schedule(16);
    ASSERT_EQ(schedule.size(), 8u);
    for (int b = 0; b < 8; ++b) {
        const butterfly_site& site = schedule[b];
        const uint32_t got[8] = {site.rank, site.i0, site.i0 + site.stride, site.i0 + 2 * site.stride,
                                 site.i0 + 3 * site.stride, site.twiddle, 2 * site.twiddle, 3 * site.twiddle};
        EXPECT_EQ(std::vector<uint32_t>(got, got + 8), std::vector<uint32_t>(expected[b], expected[b] + 8)) << b;
    }
}

TEST(butterfly_schedule, every_rank_touches_every_sample_once_and_indices_stay_in_range)
{
    for (uint32_t n = 16; n <= 4096; n *= 4) {
        SCOPED_TRACE(n);
        const std::vector<butterfly_site> schedule = butterfly_schedule(n);
        ASSERT_EQ(schedule.size(), butterfly_count(n));
        EXPECT_EQ(butterfly_count(n), n / 4 * rank_count(n));
        std::vector<uint32_t> touched(n * rank_count(n), 0);
        for (const butterfly_site& site : schedule) {
            ASSERT_LT(site.rank, rank_count(n));
            for (uint32_t k = 0; k < 4; ++k)
                ++touched[site.rank * n + site.i0 + k * site.stride];
            // l3 = 3 k step stays below 3N/4, the entry that +1.0 saturates
            EXPECT_LT(3 * site.twiddle, 3 * n / 4);
        }
        for (uint32_t v : touched)
            EXPECT_EQ(v, 1u);
    }
}

TEST(run_ranks, buffers_hold_inputs_then_rank0_results_and_the_phase_factors)
{
    silent_events ev;
    const table16 t;
    const std::vector<butterfly_site> schedule = butterfly_schedule(16);

    // A ramp: every sample distinct, so the order of the records shows.
    std::array<double, 32> ramp{};
    for (int n = 0; n < 16; ++n) {
        ramp[2 * n] = n / 32.0;
        ramp[2 * n + 1] = -n / 64.0;
    }
    const frame in = samples(ramp);
    frame d = in;
    std::array<cmplx, 32> trace{}, phase{};
    rank_records records;
    records.trace_buffer = trace.data();
    records.phase_buffer = phase.data();
    ASSERT_EQ(run_ranks(ev, schedule, t.w, d.data(), 0, trace_window{}, records), datapath_status::ok);
    EXPECT_EQ(records.trace_fill, trace_record_count(16));
    EXPECT_EQ(records.phase_fill, phase_record_count(16));
    const int input_order[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int j = 0; j < 16; ++j)
        EXPECT_TRUE(same(trace[j], in[input_order[j]])) << j;

    // Phase factors: W^0 first in every butterfly, then W^k, W^2k, W^3k for
    // rank-0 butterfly k; rank 1 uses W^0 only.
    const int exponents[16] = {0, 0, 0, 0, 0, 1, 2, 3, 0, 2, 4, 6, 0, 3, 6, 9};
    for (int j = 0; j < 32; ++j)
        EXPECT_TRUE(same(phase[j], t.w[j < 16 ? exponents[j] : 0])) << j;

    // A constant c: rank 0 leaves c at places 0..3 (each butterfly's output 0)
    // and zero elsewhere, which is what rank 1 reads in place order.
    std::array<double, 32> constant{};
    for (int n = 0; n < 16; ++n) {
        constant[2 * n] = 0.375;
        constant[2 * n + 1] = -0.125;
    }
    d = samples(constant);
    records = rank_records{};
    records.trace_buffer = trace.data();
    run_ranks(ev, schedule, t.w, d.data(), 0, trace_window{}, records);
    for (int j = 16; j < 32; ++j) {
        const bool c = j < 20;
        EXPECT_EQ(trace[j].rx, c ? 12288 : 0) << j;
        EXPECT_EQ(trace[j].ix, c ? -4096 : 0) << j;
        EXPECT_EQ(trace[j].r, c ? 0.375f : 0.0f) << j;
        EXPECT_EQ(trace[j].i, c ? -0.125f : 0.0f) << j;
    }
    // ... and the ranks pass it exactly to place 0, which the reordering
    // keeps.
    EXPECT_TRUE(same(d[0], cmplx{0.375f, -0.125f, 12288, -4096}));
    for (int k = 1; k < 16; ++k) {
        EXPECT_EQ(d[k].rx, 0) << k;
        EXPECT_EQ(d[k].ix, 0) << k;
        EXPECT_EQ(d[k].r, 0.0f) << k;
        EXPECT_EQ(d[k].i, 0.0f) << k;
    }
}

// The traced flag over the butterfly numbers, as the listener hears it:
// from the start number up to, not including, the end number; an end below
// the start runs to the last butterfly; equal numbers trace nothing.
TEST(run_ranks, trace_window_chooses_the_butterflies_heard_in_full)
{
    const table16 t;
    const std::vector<butterfly_site> schedule = butterfly_schedule(16);
    const struct {
        trace_window window;
        std::vector<uint32_t> traced;
    } cases[] = {
        {{1, 2, 5}, {2, 3, 4}}, {{1, 6, 3}, {6, 7}}, {{1, 0, 0}, {}},    {{1, 5, 5}, {}},
        {{2, 0, 0}, {}},        {{0, 1, 3}, {}},     {{7, 0, 8}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {{1, -1, 3}, {}},       {{1, 8, 9}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window.trace_on << " " << c.window.start_butterfly << " "
                                        << c.window.end_butterfly);
        recording_events ev;
        frame d = samples(std::array<double, 32>{});
        rank_records records;
        run_ranks(ev, schedule, t.w, d.data(), 0, c.window, records);
        std::vector<uint32_t> traced;
        for (const std::string& line : ev.heard)
            if (line.rfind("butterfly ", 0) == 0)
                traced.push_back(static_cast<uint32_t>(std::stoul(line.substr(10))));
        EXPECT_EQ(traced, c.traced);
        // Each traced butterfly is heard in full, and only those.
        EXPECT_EQ(std::count(ev.heard.begin(), ev.heard.end(), "inputs"), static_cast<long>(c.traced.size()));
        EXPECT_EQ(std::count(ev.heard.begin(), ev.heard.end(), "products"), static_cast<long>(c.traced.size()));
    }

    // Rank 1 begins after butterfly 3's products and before butterfly 4.
    recording_events ev;
    frame d = samples(std::array<double, 32>{});
    rank_records records;
    run_ranks(ev, schedule, t.w, d.data(), 0, trace_window{1, 2, 5}, records);
    const auto rank1 = std::find(ev.heard.begin(), ev.heard.end(), "rank 1");
    ASSERT_NE(rank1, ev.heard.end());
    EXPECT_EQ(*(rank1 - 1), "products");
    EXPECT_EQ(*(rank1 + 1), "butterfly 4");
    EXPECT_EQ(ev.heard.front(), "rank 0");
}

TEST(run_ranks, a_bad_product_selector_stops_the_run_in_the_first_butterfly)
{
    const table16 t;
    const std::vector<butterfly_site> schedule = butterfly_schedule(16);
    recording_events ev;
    const frame in = samples(std::array<double, 32>{0.5, 0.25});
    frame d = in;
    rank_records records;
    EXPECT_EQ(run_ranks(ev, schedule, t.w, d.data(), 2, trace_window{}, records),
              datapath_status::bad_product_selector);
    // Rank 0 began, butterfly 0's core ran; nothing after its first product.
    EXPECT_EQ(ev.heard.front(), "rank 0");
    EXPECT_EQ(std::count(ev.heard.begin(), ev.heard.end(), "rank 1"), 0);
    EXPECT_EQ(ev.heard.back(), "cmplx_sub (2, 15)");
    for (int k = 0; k < 16; ++k)
        EXPECT_TRUE(same(d[k], in[k])) << k;
}

}  // namespace

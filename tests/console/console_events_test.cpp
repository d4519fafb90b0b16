/*
 * Tests what the console listener prints and when it pauses while the arithmetic, the reordering
 * and the block allocation run. A test hands the listener of a console_capture to the code under
 * test, then compares the captured text and the pause count. The same operations also run with
 * silent_events, to show that listening changes no result. Steps that end the process run as death
 * tests, which match the exit status and the text on standard error.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "console/blocks.h"
#include "console/butterfly_test.h"
#include "console/console_events.h"
#include "console/phase_tables.h"
#include "fft/ranks.h"
#include "fixed/adders.h"
#include "fixed/multipliers.h"
#include "phase/phase_table.h"
#include "tests/console/console_capture.h"

namespace {

// The fields are the real and imaginary float, then the same two values scaled by 2^15:
// 0.923879504 * 32768 rounds to 30274, and 0.25 * 32768 = 8192.
constexpr cmplx w1{0.923879504f, -0.382683426f, 30274, -12540};
constexpr cmplx x0{0.5f, 0.25f, 16384, 8192};

TEST(console_events, each_complex_adder_announces_its_shift_once_in_decimal)
{
    console_capture con;
    con.out.hex = true;  // left hexadecimal by an earlier butterfly
    wrap_tally w;
    cmplx out{};
    for (int k = 0; k < 3; ++k) {
        // The add and the subtract keep separate once-flags, so six calls leave two identical
        // lines. The shift is what remains of a 32-bit word beside the format: 32 - (2 + 15) = 15.
        cmplx_add(con.ev, w, x0, x0, out, 2, 15);
        cmplx_sub(con.ev, w, x0, x0, out, 2, 15);
    }
    EXPECT_EQ(con.text(), "fixed-point adder, shift = 15\nfixed-point adder, shift = 15\n");
    EXPECT_FALSE(con.out.hex);
    EXPECT_EQ(console_capture::pauses, 0);
}

TEST(console_events, shift_follows_the_format)
{
    console_capture con;
    wrap_tally w;
    cmplx out{};
    // One integer bit fewer gives 32 - (1 + 15) = 16. The difference 32767 - (-1) = 32768 is one
    // past the 16-bit maximum, so it wraps to -32768.
    cmplx_sub(con.ev, w, {0, 0, 32767, 0}, {0, 0, -1, 0}, out, 1, 15);
    EXPECT_EQ(out.rx, -32768);
    EXPECT_EQ(con.text(), "fixed-point adder, shift = 16\n");
}

TEST(console_events, multipliers_announce_once_each_with_a_pause_and_one_algorithm_message)
{
    console_capture con;
    con.out.hex = true;
    wrap_tally w;
    cmplx out{};
    // Selector 0 takes the 3-multiply product and 1 the 4-multiply one. They use different
    // fixed-point multipliers, each with its own announcement, so the first two calls print a
    // multiplier line each and the last two print nothing.
    cmplx_mul(con.ev, w, w1, x0, out, 1, 15, 0);
    cmplx_mul(con.ev, w, w1, x0, out, 1, 15, 1);  // switching prints no second algorithm message
    cmplx_mul(con.ev, w, w1, x0, out, 1, 15, 0);
    cmplx_mul(con.ev, w, w1, x0, out, 1, 15, 1);
    EXPECT_EQ(con.text(),
              "using 3-multiply 5-add algorithm for all complex products\n"
              "fixed-point multiplier, shift = 16\n"   // the doubling multiplier of the 3-multiply product
              "fixed-point multiplier, shift = 16\n");  // the plain one of the 4-multiply product
    // The two multiplier lines pause; the algorithm message does not.
    EXPECT_EQ(console_capture::pauses, 2);
    EXPECT_FALSE(con.out.hex);
}

TEST(console_events, first_algorithm_message_names_the_four_multiply_product)
{
    console_capture con;
    wrap_tally w;
    cmplx out{};
    cmplx_mul(con.ev, w, w1, x0, out, 1, 15, 1);
    cmplx_mul(con.ev, w, w1, x0, out, 1, 15, 0);
    EXPECT_EQ(con.text(),
              "using 4-multiply 2-add algorithm for all complex products\n"
              "fixed-point multiplier, shift = 16\n"
              "fixed-point multiplier, shift = 16\n");
}

TEST(console_events, traps_are_a_line_and_a_pause_each)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    {
        console_capture con;
        // Clearing the flag marks the multiplier as already announced, so the captured text holds
        // trap lines alone.
        con.ev.announce_mul_x2 = false;
        wrap_tally w;
        cmplx out{};
        cmplx_mul_3(con.ev, w, {0.0f, 1.0f, 0, 32767}, x0, out, 1, 15);
        cmplx_mul_3(con.ev, w, {0.0f, nan, 0, 0}, x0, out, 1, 15);
        cmplx_mul_3(con.ev, w, {0.0f, -1.0f, 0, -32768}, x0, out, 1, 15);
        EXPECT_EQ(con.text(), "*****************trap in cmplx_mul_3\n*****************trap in cmplx_mul_3\n");
        EXPECT_EQ(console_capture::pauses, 2);
    }
    // The accepted range is -1 up to but excluding 1: -1 passes and 1 traps. The check looks at
    // the float product, since 1.5 traps although its fixed-point fields are 0. Each part is
    // checked separately, so 2 - 3i gives two lines. The value just below -1 traps too, but prints
    // as -1 at the precision of the message.
    const struct {
        cmplx x;  // times w = 1
        const char* text;
    } cases[] = {
        {{1.0f, 0.0f, 32767, 0}, "trap in cmplx_mul_4(): real part of product = 1\n"},
        {{-1.0f, 0.0f, -32768, 0}, ""},
        {{-1.0000001f, 0.0f, -32768, 0}, "trap in cmplx_mul_4(): real part of product = -1\n"},
        {{1.5f, 0.0f, 0, 0}, "trap in cmplx_mul_4(): real part of product = 1.5\n"},
        {{0.0f, 1.0f, 0, 32767}, "trap in cmplx_mul_4(): imag. part of product = 1\n"},
        {{2.0f, -3.0f, 0, 0}, "trap in cmplx_mul_4(): real part of product = 2\n"
                              "trap in cmplx_mul_4(): imag. part of product = -3\n"},
    };
    for (const auto& c : cases) {
        console_capture con;
        con.ev.announce_mul = false;
        wrap_tally w;
        cmplx out{};
        cmplx_mul_4(con.ev, w, {1.0f, 0.0f, 32767, 0}, c.x, out, 1, 15);
        const std::string t = con.text();
        EXPECT_EQ(t, c.text);
        // The number of newlines equals the number of messages, so this expects one pause for each
        // trap and none for the silent case.
        EXPECT_EQ(console_capture::pauses, static_cast<int>(std::count(t.begin(), t.end(), '\n')));
    }
}

// One of every operation, some of them wrapping; every field of every result.
template <class Events>
std::vector<uint32_t> run_operations(Events& ev, wrap_tally& w)
{
    // b lies near the ends of the 17-bit range -65536..65535, so that sums wrap: in b + b the real
    // part 131070 becomes 131070 - 131072 = -2.
    const cmplx a{0.5f, 0.25f, 16384, 8192}, b{1.999f, -1.5f, 65535, -49152};
    const cmplx w2{0.707106769f, -0.707106769f, 23170, -23170};
    std::vector<uint32_t> fields;
    // Floats are kept as bit patterns, so the comparison is exact: 0 and -0 would differ, and a
    // NaN would equal an identical NaN.
    auto keep = [&](const cmplx& c) {
        fields.insert(fields.end(), {std::bit_cast<uint32_t>(c.r), std::bit_cast<uint32_t>(c.i),
                                     static_cast<uint32_t>(c.rx), static_cast<uint32_t>(c.ix)});
    };
    cmplx out{};
    cmplx_add(ev, w, a, b, out, 2, 15);
    keep(out);
    cmplx_sub(ev, w, b, a, out, 2, 15);
    keep(out);
    cmplx_add(ev, w, b, b, out, 2, 15);
    keep(out);
    for (const int alg : {0, 1}) {
        cmplx_mul(ev, w, w2, a, out, 1, 15, alg);
        keep(out);
        cmplx_mul(ev, w, w2, {0.999f, 0.0f, 32767, 0}, out, 1, 15, alg);
        keep(out);
    }
    std::array<cmplx, 4> d = {a, b, w2, {0, 0.5f, 0, 16384}};
    radix4_butterfly(ev, w, d.data(), 0, 1, 2, 3, w2, w2, w2, 1, 0);
    for (const cmplx& c : d)
        keep(c);
    fields.push_back(static_cast<uint32_t>(fixed_mul_x2(ev, w, 32767, 32767, 1, 15)));
    // (-1) * (-1) is 2^30 >> 15 = 32768, one more than 16 bits can hold, so this product wraps.
    fields.push_back(static_cast<uint32_t>(fixed_mul(ev, w, -32768, -32768, 1, 15)));
    // The tallies join the results, so a difference in counted wraps also fails the comparison.
    fields.push_back(w.adder);
    fields.push_back(w.multiplier);
    return fields;
}

TEST(console_events, the_console_and_nobody_listening_compute_the_same)
{
    console_capture con;
    wrap_tally on_console_wraps, silent_wraps;
    const std::vector<uint32_t> on_console = run_operations(con.ev, on_console_wraps);
    EXPECT_NE(con.text(), "");
    silent_events silent;
    EXPECT_EQ(run_operations(silent, silent_wraps), on_console);
    // Without wraps in both kinds of operation, the equality above would say nothing about how
    // they are counted.
    EXPECT_GT(silent_wraps.adder, 0u);
    EXPECT_GT(silent_wraps.multiplier, 0u);
}

std::array<cmplx, 16> numbered_records()
{
    // Each field encodes the record's original index, so after a reorder rx - 100 tells where a
    // record came from.
    std::array<cmplx, 16> d{};
    for (int k = 0; k < 16; ++k)
        d[k] = cmplx{static_cast<float>(k), static_cast<float>(-k), 100 + k, -100 - k};
    return d;
}

TEST(console_reorder, agrees_silently_twice_and_reports_a_generator_one_step_ahead)
{
    console_capture con;
    // Output k reads the index whose two base-4 digits are those of k swapped: 1 = 01 reads 10 =
    // 4, hence rx = 104. Sixteen steps bring the generator's counter back to 0, which lets a
    // second pass on the same listener agree as well.
    for (int pass = 0; pass < 2; ++pass) {
        std::array<cmplx, 16> d = numbered_records();
        reorder(con.ev, d.data(), 16);
        EXPECT_EQ(d[1].rx, 104) << pass;
        EXPECT_EQ(con.ev.agen.counter, 0u) << pass;
    }
    EXPECT_EQ(con.text(), "");
    EXPECT_EQ(console_capture::pauses, 0);

    // A counter one ahead makes the generator give output k the index meant for k + 1. No index
    // equals its neighbour's, so all 16 outputs mismatch, with two lines and one pause each: 32
    // lines and 16 pauses.
    con.ev.agen.counter = 1;
    std::array<cmplx, 16> d = numbered_records();
    reorder(con.ev, d.data(), 16);
    const std::string t = con.text();
    // Output 0 reads index 0 while the generator gives 4, output 1 reads 4
    // against 8, output 3 reads 12 (c) against 1.
    const std::string first_two =
        "reorder(): fpga address generator failure\n"
        "actual index = 0\tfpga address generator value = 4\n"
        "reorder(): fpga address generator failure\n"
        "actual index = 4\tfpga address generator value = 8\n";
    EXPECT_EQ(t.compare(0, first_two.size(), first_two), 0) << t;
    EXPECT_NE(t.find("actual index = c\tfpga address generator value = 1\n"), std::string::npos);
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 32);
    EXPECT_EQ(console_capture::pauses, 16);
    EXPECT_TRUE(con.out.hex);  // the base switched for the report stays
    EXPECT_EQ(d[1].rx, 104);   // the permutation follows the index buffer
}

// One console step of a 16-point run on zero data, its console text where a
// death test sees it.
void console_step(const std::string& step, int32_t mult_alg)
{
    ::dup2(2, 1);
    // The pause callback does nothing, so an announcement cannot hold up the child process.
    console_events ev = make_console_events(console(), [] {}, 16);
    cmplx table[16];
    cmplx data[16] = {};
    build_phase_table(16, table, 1, 15);
    cmplx* t = nullptr;
    cmplx* d = nullptr;
    if (step == "alloc_vectors")
        alloc_vectors(16, t, d);
    else if (step == "butterfly_test")
        butterfly_test(ev, 16, table, data, 0, 0, 0, mult_alg);
    else
        reorder(ev, data, 16);
}

TEST(console_butterfly_test, a_bad_product_selector_ends_the_run_with_status_1)
{
    // Selector 2 is neither product. The adder lines come first because the butterfly adds before
    // it multiplies, and the anchors ^ and $ make the pattern cover the whole output.
    EXPECT_EXIT(console_step("butterfly_test", 2),
        ::testing::ExitedWithCode(1),
        "^rank = 0\nfixed-point adder, shift = 15\nfixed-point adder, shift = 15\n"
        "cmplx_mul\\(\\): unrecognized multiplication algorithm\n$");
}

// Calls are counted from 1, so a fail_at of 0 never fails. Just the chosen call returns null;
// those before and after it get real memory.
int calls = 0;
int fail_at = 0;
void* fail_nth(std::size_t bytes) { return ++calls == fail_at ? nullptr : std::malloc(bytes); }

TEST(console_blocks, allocation_failure_names_the_block_and_ends_the_run)
{
    const struct {
        int fail_at;
        const char* step;
        int status;
        const char* line;
    } cases[] = {
        {1, "alloc_vectors", 255, "^Error: Unable to allocate memory: phase angle LUT\n$"},
        {2, "alloc_vectors", 255, "^Error: Unable to allocate memory: input data\n$"},
        {1, "butterfly_test", 1, "^Error: Unable to allocate memory: \\[butterfly_test\\(\\)\\] phase_buffer\n$"},
        {2, "butterfly_test", 1, "^Error: Unable to allocate memory: \\[butterfly_test\\(\\)\\] trace buffer\n$"},
        {1, "reorder", 1, "^Error: Unable to allocate memory: \\[reorder\\(\\)\\] index buffer\n$"},
        {2, "reorder", 1, "^Error: Unable to allocate memory: \\[reorder\\(\\)\\] tmp buffer\n$"},
    };
    // The counters and the allocator are set inside the death-test statement, so they change in
    // the child process alone. console_step builds its phase table under the failing allocator
    // too: a block allocated there would shift the numbering in the table of cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EXIT(
            {
                calls = 0;
                fail_at = c.fail_at;
                block_allocator = fail_nth;
                console_step(c.step, 0);
            },
            ::testing::ExitedWithCode(c.status), c.line);
    }

    // Back in the parent the allocator was never replaced, so both blocks are obtained; they are
    // distinct and are released one by one with free_block.
    cmplx *table = nullptr, *data = nullptr;
    alloc_vectors(16, table, data);
    EXPECT_NE(table, nullptr);
    EXPECT_NE(data, nullptr);
    EXPECT_NE(table, data);
    free_block(table);
    free_block(data);
}

}  // namespace

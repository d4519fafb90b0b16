/*
 * Checks the operations that take no events or tally argument and instead use the state returned
 * by state(). One fixed run of operations is repeated under a console state and two silent ones,
 * and its results must match bit for bit, so announcements cannot influence the arithmetic. The
 * other tests follow the wrap counters kept in the state, and the way a datapath_scope installs a
 * state for its own thread and puts the previous one back when it ends.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "fixed/adders.h"
#include "fixed/datapath_state.h"
#include "fixed/multipliers.h"
#include "tests/fixed/armed_console.h"

namespace {

// One of every operation, some of them wrapping; every field of every result.
std::vector<uint32_t> run_operations()
{
    const cmplx a{0.5f, 0.25f, 16384, 8192}, b{1.999f, -1.5f, 65535, -49152};
    const cmplx w{0.707106769f, -0.707106769f, 23170, -23170};
    std::vector<uint32_t> fields;
    // Floats are kept as bit patterns, so comparing two runs also tells -0.0 from 0.0.
    auto keep = [&](const cmplx& c) {
        fields.insert(fields.end(), {std::bit_cast<uint32_t>(c.r), std::bit_cast<uint32_t>(c.i),
                                     static_cast<uint32_t>(c.rx), static_cast<uint32_t>(c.ix)});
    };
    cmplx out{};
    cmplx_add(a, b, out, 2, 15);
    keep(out);
    cmplx_sub(b, a, out, 2, 15);
    keep(out);
    cmplx_add(b, b, out, 2, 15);
    keep(out);
    // Selector 0 runs first, which is why the expected console text names the 3-multiply algorithm
    // ahead of both multiplier lines.
    for (const int alg : {0, 1}) {
        cmplx_mul(w, a, out, 1, 15, alg);
        keep(out);
        // The two algorithms part here: with selector 0 the product 32767 * 23170 >> 14 = 46338
        // exceeds 16 bits and wraps to -19198, while the 4-multiply product 32767 * 23170 >> 15 =
        // 23169 fits.
        cmplx_mul(w, {0.999f, 0.0f, 32767, 0}, out, 1, 15, alg);
        keep(out);
    }
    real_pair p{};
    real_sub(real_part(b), imag_part(b), p, 2, 15);
    keep({p.r, 0, p.rx, 0});
    fields.push_back(static_cast<uint32_t>(fixed_mul_x2(32767, 32767, 1, 15)));
    fields.push_back(static_cast<uint32_t>(fixed_mul(-32768, -32768, 1, 15)));
    return fields;
}

TEST(datapath_state, console_and_silent_states_compute_the_same)
{
    std::vector<uint32_t> on_console, captured_silent, silent;
    {
        armed_console con;
        on_console = run_operations();
        const std::string announced =
            "fixed-point adder, shift = 15\n"
            "fixed-point adder, shift = 15\n"
            "using 3-multiply 5-add algorithm for all complex products\n"
            "fixed-point multiplier, shift = 16\n"
            "fixed-point multiplier, shift = 16\n";
        EXPECT_EQ(con.text(), announced);
        EXPECT_EQ(console_capture::pauses, 2);
        // A second pass announces nothing: each flag fires once.
        EXPECT_EQ(run_operations(), on_console);
        EXPECT_EQ(con.text(), announced);
        EXPECT_EQ(console_capture::pauses, 2);
    }
    {
        console_capture con;  // a silent state, its console made visible
        captured_silent = run_operations();
        EXPECT_EQ(con.text(), "");
        EXPECT_EQ(console_capture::pauses, 0);
    }
    {
        datapath_state s = silent_datapath_state();
        datapath_scope scope(s);
        silent = run_operations();
        EXPECT_EQ(s.console->file, nullptr);
    }
    EXPECT_EQ(captured_silent, on_console);
    EXPECT_EQ(silent, on_console);
}

TEST(datapath_state, wraps_are_counted_per_site_and_butterfly)
{
    datapath_state s = silent_datapath_state();
    datapath_scope scope(s);
    // The butterfly number selects the bit set in the wrap masks, so a wrap from here on marks bit
    // 5.
    s.butterfly = 5;
    real_pair p{};
    real_add({0, 32767}, {0, 32767}, p, 2, 15);  // 65534 fits
    EXPECT_EQ(fixed_mul_x2(16384, 16384, 1, 15), 16384);
    EXPECT_EQ(fixed_mul(-1, 1, 1, 15), -1);  // truncation is no wrap
    EXPECT_EQ(s.adder_wraps, 0u);
    EXPECT_EQ(s.multiplier_wraps, 0u);

    real_add({0, 65535}, {0, 1}, p, 2, 15);
    EXPECT_EQ(s.adder_wraps, 1u);
    EXPECT_EQ(s.adder_wrap_butterflies, uint64_t{1} << 5);
    EXPECT_EQ(s.multiplier_wraps, 0u);

    s.butterfly = 7;
    EXPECT_EQ(fixed_mul_x2(32767, 32767, 1, 15), -4);
    EXPECT_EQ(s.multiplier_wraps, 1u);
    EXPECT_EQ(s.multiplier_wrap_butterflies, uint64_t{1} << 7);

    cmplx c{};
    // The count rises by 2, once per part, but the mask gains only bit 7; bit 5 stays set from the
    // earlier wrap.
    cmplx_add({0, 0, 65535, -65536}, {0, 0, 1, -1}, c, 2, 15);  // both parts wrap
    EXPECT_EQ(s.adder_wraps, 3u);
    EXPECT_EQ(s.adder_wrap_butterflies, (uint64_t{1} << 5) | (uint64_t{1} << 7));

    clear_wraps(s);
    EXPECT_EQ(s.adder_wraps, 0u);
    EXPECT_EQ(s.multiplier_wraps, 0u);
    EXPECT_EQ(s.adder_wrap_butterflies, 0u);
    EXPECT_EQ(s.multiplier_wrap_butterflies, 0u);
}

TEST(datapath_state, scopes_nest_and_belong_to_their_thread)
{
    datapath_state outer = silent_datapath_state(), inner = silent_datapath_state();
    // Taken before any scope exists, this is the state that a thread without a scope of its own
    // falls back to.
    datapath_state* const process = &state();
    {
        datapath_scope a(outer);
        {
            datapath_scope b(inner);
            EXPECT_EQ(&state(), &inner);
            datapath_state* other = nullptr;
            // The new thread has no scope, so it must not see inner although that is current here.
            // Joining before the comparison makes reading other free of a race.
            std::thread([&] { other = &state(); }).join();
            EXPECT_EQ(other, process);
        }
        EXPECT_EQ(&state(), &outer);
    }
    EXPECT_EQ(&state(), process);
}

}  // namespace

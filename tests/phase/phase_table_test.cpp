#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

#include "fixed/blocks.h"
#include "phase/phase_table.h"

namespace {

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

// W_16^k: nine significant digits name each single-precision value. The
// three tiny parts (0 here) are checked for sign only: their magnitude is
// whatever the platform's cosine and sine give next to pi/2, pi, 3pi/2.
const cmplx expected[16] = {
    {1.0f, -0.0f, 32768, 0},
    {0.923879504f, -0.382683426f, 30274, -12540},
    {0.707106769f, -0.707106769f, 23170, -23170},
    {0.382683426f, -0.923879504f, 12540, -30274},
    {0.0f, -1.0f, 0, -32768},  // r tiny, positive
    {-0.382683426f, -0.923879504f, -12540, -30274},
    {-0.707106769f, -0.707106769f, -23170, -23170},
    {-0.923879504f, -0.382683426f, -30274, -12540},
    {-1.0f, 0.0f, -32768, 0},  // i tiny, negative
    {-0.923879504f, 0.382683426f, -30274, 12540},
    {-0.707106769f, 0.707106769f, -23170, 23170},
    {-0.382683426f, 0.923879504f, -12540, 30274},
    {0.0f, 1.0f, 0, 32767},  // r tiny, negative; +1.0 keeps 32767
    {0.382683426f, 0.923879504f, 12540, 30274},
    {0.707106769f, 0.707106769f, 23170, 23170},
    {0.923879504f, 0.382683426f, 30274, 12540},
};

struct tiny_part {
    int k;
    bool real;
    bool negative;
};
const tiny_part tiny_parts[] = {{4, true, false}, {8, false, true}, {12, true, true}};

void expect_tiny(float v, bool negative, int k)
{
    EXPECT_NE(v, 0.0f) << k;
    EXPECT_LT(std::fabs(v), 1e-15f) << k;
    EXPECT_EQ(std::signbit(v), negative) << k;
}

TEST(phase_table, sixteen_entries_with_the_unity_correction)
{
    cmplx t[16];
    fill_phase_table(16, t, 1, 15);
    EXPECT_EQ(t[0].rx, 32767);  // +1.0 saturates in (1, 15)
    const cmplx before_1 = t[1];
    apply_unity_correction(t);
    EXPECT_EQ(t[0].rx, 32768);
    EXPECT_EQ(bits(t[1].r), bits(before_1.r));

    for (int k = 0; k < 16; ++k) {
        bool tiny_r = false, tiny_i = false;
        for (const auto& p : tiny_parts) {
            if (p.k != k)
                continue;
            (p.real ? tiny_r : tiny_i) = true;
            expect_tiny(p.real ? t[k].r : t[k].i, p.negative, k);
        }
        if (!tiny_r) {
            EXPECT_EQ(bits(t[k].r), bits(expected[k].r)) << k << " r " << t[k].r;
        }
        if (!tiny_i) {
            EXPECT_EQ(bits(t[k].i), bits(expected[k].i)) << k << " i " << t[k].i;
        }
        EXPECT_EQ(t[k].rx, expected[k].rx) << k;
        EXPECT_EQ(t[k].ix, expected[k].ix) << k;
    }
}

TEST(phase_table, conjugate_symmetry_except_the_quarter_turns)
{
    cmplx t[16];
    fill_phase_table(16, t, 1, 15);
    apply_unity_correction(t);
    for (const int k : {1, 2, 3, 5, 6, 7}) {
        EXPECT_EQ(bits(t[k].r), bits(t[16 - k].r)) << k;
        EXPECT_EQ(bits(t[k].i), bits(-t[16 - k].i)) << k;
        EXPECT_EQ(t[k].rx, t[16 - k].rx) << k;
        EXPECT_EQ(t[k].ix, -t[16 - k].ix) << k;
    }
    // -1.0 is held, +1.0 is not: W^4 and W^12 are no mirror images.
    EXPECT_EQ(t[4].ix, -32768);
    EXPECT_EQ(t[12].ix, 32767);
    // Only the real part of W^0 is corrected.
    EXPECT_EQ(t[0].ix, 0);
    EXPECT_TRUE(std::signbit(t[0].i));
}

int calls = 0;
void* fail_always(std::size_t) { return nullptr; }
void* fail_second(std::size_t bytes) { return ++calls == 2 ? nullptr : std::malloc(bytes); }

TEST(phase_table, allocation_failure_names_the_block_and_ends_with_minus_one)
{
    const struct {
        void* (*allocator)(std::size_t);
        const char* line;
    } cases[] = {
        {fail_always, "^Error: Unable to allocate memory: phase angle LUT\n$"},
        {fail_second, "^Error: Unable to allocate memory: input data\n$"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                ::dup2(2, 1);  // the console's text, where the death test can see it
                block_allocator = c.allocator;
                cmplx* table = nullptr;
                cmplx* data = nullptr;
                alloc_vectors(16, table, data);
            },
            ::testing::ExitedWithCode(255), c.line);
    }

    cmplx *table = nullptr, *data = nullptr;
    alloc_vectors(16, table, data);
    EXPECT_NE(table, nullptr);
    EXPECT_NE(data, nullptr);
    EXPECT_NE(table, data);
    free_block(table);
    free_block(data);
}

}  // namespace

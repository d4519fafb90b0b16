#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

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
    apply_unity_correction(t, 15);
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
    build_phase_table(16, t, 1, 15);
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

}  // namespace

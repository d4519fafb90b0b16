// The register words and float images of several frames at once, one frame a
// lane: the same primitives (fixed/adders.h, fixed/multipliers.h) and the same
// butterfly run over these types as over one frame's int32_t and float. The
// lanes are GCC vector types; the instruction set that runs them is chosen by
// the translation unit that instantiates them (fft/many_frames*.cpp, fft/one_frame*.cpp).
//
// What differs from one frame's words is only where the type demands it:
// - the exact result of a lane is a 32-bit word too. The plan proves at
//   build time that no sum or product of its registers leaves 32 bits, and
//   a group of frames whose input words are not within 2^30 goes the one-frame
//   way (fft/many_frames.h), so nothing is lost;
// - the float images are evaluated in float. The specified evaluation is in
//   double, rounded once to float when stored; for the sum or difference of
//   two floats and for halving, one correctly rounded float operation gives
//   the same float (53 >= 2 * 24 + 2 bits: rounding to double first is
//   innocent). The doubled product a * b * 2 is exact in double, so it is the
//   float product of a and 2b, exact while |b| < 2^127: b is a phase factor
//   of a table the plan checks (image_product_x2). Products summed in one
//   expression (the 4-multiply product) are evaluated in double lanes as
//   specified.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "fixed/registers.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

// L frames; Isa tags the instruction set of the unit that instantiates them,
// so that the instantiations of two units never share a symbol.
template <int L, int Isa>
struct frame_lanes {
    static constexpr int count = L;
    typedef int32_t word __attribute__((vector_size(4 * L)));
    typedef uint32_t uword __attribute__((vector_size(4 * L)));
    typedef float real __attribute__((vector_size(4 * L)));
    typedef double wide_real __attribute__((vector_size(8 * L)));
    typedef int64_t wide_word __attribute__((vector_size(8 * L)));
};

// The lanes of a word vector, found from the word type alone.
template <class Word>
struct lane_traits {
    static constexpr bool is_lane = false;
    static constexpr int count = 1;
    using real = float;
    using scalar = Word;
};

template <class Word>
    requires requires { Word{}[0]; }
struct lane_traits<Word> {
    static constexpr bool is_lane = true;
    static constexpr int count = static_cast<int>(sizeof(Word) / 4);
    typedef float real __attribute__((vector_size(sizeof(Word))));
    typedef uint32_t uword __attribute__((vector_size(sizeof(Word))));
    typedef double wide_real __attribute__((vector_size(2 * sizeof(Word))));
    using scalar = int32_t;
};

template <class Word>
inline constexpr bool is_lane_v = lane_traits<Word>::is_lane;
template <class Word>
using real_t = typename lane_traits<Word>::real;
template <class Word>
using scalar_word_t = typename lane_traits<Word>::scalar;

// The overflows of lanes: the results a cut left as they were are counted
// (a comparison's true lane is -1, so `kept` is minus their number), and the
// cuts made, the same in every lane; the overflows are the difference. One
// operation a cut less than counting the changed results, whose mask is the
// negation of the comparison.
template <class Word>
struct lane_count {
    Word kept{};
    uint32_t cuts = 0;

    template <class Mask>
    constexpr void count_kept(Mask same)
    {
        kept += same;
        ++cuts;
    }
    constexpr lane_count& operator+=(const lane_count& o)
    {
        kept += o.kept;
        cuts += o.cuts;
        return *this;
    }
    // The overflows of lane j.
    constexpr uint32_t operator[](int j) const { return cuts + static_cast<uint32_t>(kept[j]); }
};

// The exact result of a lane is a lane of 32-bit words (see above).
template <class Word>
    requires is_lane_v<Word>
struct word_types<Word> {
    using exact = Word;
    using exact_unsigned = typename lane_traits<Word>::uword;
    using count = lane_count<Word>;  // overflows per lane
};

// A value in every lane (the same scalar for one frame).
template <class Word>
constexpr Word splat(scalar_word_t<Word> v)
{
    if constexpr (is_lane_v<Word>)
        return Word{} + v;
    else
        return v;
}
template <class Word>
constexpr real_t<Word> splat_real(float v)
{
    if constexpr (is_lane_v<Word>)
        return real_t<Word>{} + v;
    else
        return v;
}

// The float images. One frame (float): the specified double evaluation.
// Lanes: the float operation that is proved to give the same float.
//
// Where both operands of an operation are NaN the processor returns one of
// them, the first on x86, and a compiler may exchange the operands of a sum
// or product; so every operation here hands its second operand in as the
// first when the first is NaN (a + a, a * a and a - a give a itself, made
// quiet). Then the NaN of a result never depends on the order the compiler
// chose, in one frame or in lanes.
template <class Real>
constexpr Real nan_first(Real a, Real b)
{
    return a != a ? a : b;
}

template <class Real>
constexpr Real image_sum(Real a, Real b)
{
    if constexpr (std::is_same_v<Real, float>)
        return static_cast<float>(double{a} + nan_first(a, b));
    else
        return a + nan_first(a, b);
}
// A difference is never reordered (a - b is not b - a), and x86's SSE and
// AVX return the first operand's NaN when both are NaN, so lanes need no
// select there; other processors may prefer a signalling NaN, and keep it.
#if defined(__x86_64__) || defined(__i386__)
inline constexpr bool first_nan_wins = true;
#else
inline constexpr bool first_nan_wins = false;
#endif
template <class Real>
constexpr Real image_difference(Real a, Real b)
{
    if constexpr (std::is_same_v<Real, float>)
        return static_cast<float>(double{a} - nan_first(a, b));
    else if constexpr (first_nan_wins)
        return a - b;
    else
        return a - nan_first(a, b);
}
// Times 2^-n for n = 0 or 1 (times one still makes a signalling NaN quiet).
template <class Real>
constexpr Real image_scaled(Real a, int n)
{
    if constexpr (std::is_same_v<Real, float>)
        return static_cast<float>(a * (n != 0 ? 0.5 : 1.0));
    else
        return a * (n != 0 ? 0.5f : 1.0f);
}
// a * b * 2 with one rounding. In the datapath b is a phase factor of the
// plan's table or its pre-added pair halved; lanes run only plans whose
// table is finite and at most 1 in magnitude (lanes_fit, fft/plan.cpp), so
// there 2b is exact, a * 2b is the one rounding of 2ab, and no NaN meets
// another.
template <class Real>
constexpr Real image_product_x2(Real a, Real b)
{
    if constexpr (std::is_same_v<Real, float>)
        return static_cast<float>(double{a} * nan_first(a, b) * 2.0);
    else
        return a * (b + b);
}
// a * b - c * d (subtract) or a * b + c * d, in double, one rounding to float.
template <class Real>
constexpr Real image_product_pair(Real a, Real b, Real c, Real d, bool subtract)
{
    if constexpr (std::is_same_v<Real, float>) {
        const double ab = double{a} * nan_first(a, b), cd = double{c} * nan_first(c, d);
        return static_cast<float>(subtract ? ab - nan_first(ab, cd) : ab + nan_first(ab, cd));
    } else {
        // (GCC drops the vector attribute of a typedef local to a template
        // when it deduces a template argument from it: the selects are
        // written out.)
        typedef double wide __attribute__((vector_size(2 * sizeof(Real))));
        const wide wa = __builtin_convertvector(a, wide), wb = __builtin_convertvector(b, wide);
        const wide wc = __builtin_convertvector(c, wide), wd = __builtin_convertvector(d, wide);
        const wide ab = wa * (wa != wa ? wa : wb), cd = wc * (wc != wc ? wc : wd);
        const wide second = ab != ab ? ab : cd;
        return __builtin_convertvector(subtract ? ab - second : ab + second, Real);
    }
}

// The input quantiser of to_fixed_input (fixed/values.h) for lanes of
// floats, 32-bit words, fbits <= 30: x 2^fbits rounded to nearest, halves
// away from zero, NaN to 0, beyond the words' range to their ends, and 2^fbits
// (+1.0) held as 2^fbits - 1. In float: the scaling by a power of two is exact
// (or overflows to an infinity, which saturates either way), the truncated
// value and the fraction it leaves are exact, and a float of 2^31 or more in
// magnitude saturates as the double-precision form does. Checked against the
// plain form over every float, in every kernel's unit
// (tests/fixed/quantiser_test.cpp).
template <class Word>
    requires is_lane_v<Word>
inline Word quantise_input_lanes(real_t<Word> x, int fbits)
{
    using R = real_t<Word>;
#if defined(__AVX2__)
    if constexpr (sizeof(Word) == 32) {
        // The processor's own conversion gives INT32_MIN for NaN and for
        // every float beyond the words, which the steps below turn into the
        // ends and 0 without a select. The scaled value is first kept within
        // [-2^32, 2^31] (NaN stays NaN: min and max hand back their second
        // operand when one is NaN), so an infinity leaves a fraction of 0,
        // not NaN.
        const __m256 scaled = _mm256_mul_ps(x, _mm256_set1_ps(static_cast<float>(int32_t{1} << fbits)));
        const __m256 d = _mm256_max_ps(_mm256_set1_ps(-0x1p32f), _mm256_min_ps(_mm256_set1_ps(0x1p31f), scaled));
        const __m256 t = _mm256_round_ps(d, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        // The fraction left, exact, within (-1, 1); twice it truncated is
        // 1 from one half up, -1 from minus one half down: the rounding,
        // halves away from zero. For NaN both conversions give INT32_MIN,
        // whose sum wraps to 0.
        const __m256 fraction = _mm256_sub_ps(d, t);
        __m256i e = _mm256_add_epi32(_mm256_cvttps_epi32(t), _mm256_cvttps_epi32(_mm256_add_ps(fraction, fraction)));
        // 2^31 and beyond: INT32_MIN, its complement INT32_MAX.
        e = _mm256_xor_si256(e, _mm256_castps_si256(_mm256_cmp_ps(d, _mm256_set1_ps(0x1p31f), _CMP_GE_OQ)));
        // +1.0 held below one: a true lane of a comparison is -1.
        e = _mm256_add_epi32(e, _mm256_cmpeq_epi32(e, _mm256_set1_epi32(int32_t{1} << fbits)));
        return std::bit_cast<Word>(e);
    }
#endif
    const R d = x * static_cast<float>(int32_t{1} << fbits);
    const auto nan = d != d, high = d >= 0x1p31f, low = d <= -0x1p31f;
    const R inside = (nan | high | low) ? R{} : d;
    Word e = __builtin_convertvector(inside, Word);
    const R fraction = inside - __builtin_convertvector(e, R);
    e -= fraction >= 0.5f;   // a true lane of a comparison is -1
    e += fraction <= -0.5f;
    e = high ? Word{} + INT32_MAX : e;
    e = low ? Word{} + INT32_MIN : e;
    const Word one = Word{} + (int32_t{1} << fbits);
    return e == one ? one - 1 : e;
}

// Where the datapath cuts a result to its register (wrap or saturate) and
// where it drops low bits (truncate or round). Both are policies of the same
// primitives: the arithmetic of a datapath is one type, arithmetic<R, O>, and
// the console program's datapath is default_arithmetic (truncation, wrap). Every
// step is a select, not a branch on the data, so the same code serves a
// vector lane of several frames.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

// A result is formed exactly, in a type wider than the register word, before
// it is cut: 64 bits for 32-bit words, 128 for 64-bit words.
__extension__ typedef __int128 exact128;
__extension__ typedef unsigned __int128 uexact128;

enum class rounding_mode : int {
    truncate,    // toward minus infinity: an arithmetic shift
    half_up,     // to nearest, ties toward plus infinity
    convergent,  // to nearest, ties to the even neighbour
};

enum class overflow_mode : int {
    wrap,      // keep the low bits, sign-extend
    saturate,  // clamp to the register's range
};

template <rounding_mode R, overflow_mode O>
struct arithmetic {
    static constexpr rounding_mode rounding = R;
    static constexpr overflow_mode overflow = O;
};
using default_arithmetic = arithmetic<rounding_mode::truncate, overflow_mode::wrap>;

template <class Word>
struct word_types;
template <>
struct word_types<int32_t> {
    using exact = int64_t;
    using exact_unsigned = uint64_t;
    using count = uint32_t;  // overflows
};
template <>
struct word_types<int64_t> {
    using exact = exact128;
    using exact_unsigned = uexact128;
    using count = uint32_t;
};
template <class Word>
using exact_t = typename word_types<Word>::exact;
template <class Word>
using count_t = typename word_types<Word>::count;

// One more overflow where the cut result r is not the exact one: 1 or 0 for
// one frame; in each lane of several frames (fixed/lanes.h, lane_count) the
// equal lanes are counted, whose mask a comparison gives at once.
template <class Count, class T>
constexpr void count_changed(Count& c, T r, T exact)
{
    if constexpr (requires { c.cuts; })
        c.count_kept(r == exact);
    else
        c += static_cast<Count>(r != exact);
}
// v / 2^n, n >= 0, with the dropped bits rounded as the mode says. The
// constants depend on n only (the same in every lane), never on v. (T{} + 1
// is one in every lane of a vector, where T{1} would be one in the first.)
template <rounding_mode R, class T>
constexpr T round_shift(T v, int n)
{
    if constexpr (R == rounding_mode::truncate) {
        return v >> n;
    } else {
        if (n == 0)
            return v;
        const T one = T{} + 1;
        const T half = one << (n - 1);
        if constexpr (R == rounding_mode::half_up) {
            return (v + half) >> n;
        } else {
            // A tie goes up only when the kept part is odd: half - 1 plus the
            // kept part's lowest bit.
            return (v + (half - 1 + ((v >> n) & 1))) >> n;
        }
    }
}

// The width of T, or of one lane of a vector T.
template <class T>
constexpr int element_bits()
{
    if constexpr (requires(T v) { v[0]; })
        return static_cast<int>(8 * sizeof(T{}[0]));
    else
        return static_cast<int>(8 * sizeof(T));
}

// The register of `bits` bits (bits <= the width of T) that keeps the low bits.
template <class T, class U>
constexpr T wrap_bits(T v, int bits)
{
    const int s = element_bits<T>() - bits;
    return std::bit_cast<T>(static_cast<U>(std::bit_cast<U>(v) << s)) >> s;
}

// The register of `bits` bits that holds its largest or smallest value instead.
template <class T>
constexpr T saturate_bits(T v, int bits)
{
    const T hi = ((T{} + 1) << (bits - 1)) - 1, lo = -hi - 1;
    const T low_cut = v < lo ? lo : v;
    return low_cut > hi ? hi : low_cut;
}

// The exact result cut to its register: an overflow (a result the cut
// changed) is counted without a branch.
template <class Arith, class Word>
constexpr Word register_cut(exact_t<Word> exact, int bits, count_t<Word>& overflows)
{
    using E = exact_t<Word>;
    E r;
    if constexpr (Arith::overflow == overflow_mode::wrap)
        r = wrap_bits<E, typename word_types<Word>::exact_unsigned>(exact, bits);
    else
        r = saturate_bits(exact, bits);
    count_changed(overflows, r, exact);
    return static_cast<Word>(r);
}

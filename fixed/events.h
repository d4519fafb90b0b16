// What the console program wants to hear from the datapath, as an interface
// the caller hands in: the first use of each adder and multiplier, the
// product algorithm, the traps, the point between the core's two adder
// stages, the ranks, the trace lines of a traced butterfly and an output
// address that the generator model got wrong.
//
// The arithmetic and the transform are templates over an Events type, so the
// choice is made at compile time: silent_events has only empty inline members
// and the silent datapath compiles as if there were no events at all. The
// console program instantiates the same templates with its own handler, which
// prints, keeps the one-shot flags and pauses. No event returns anything to
// the datapath: what is computed never depends on who listens.
#pragma once

#include <concepts>
#include <cstdint>

#include "fixed/values.h"

enum class adder_kind : uint8_t { cmplx_add, cmplx_sub };
enum class multiplier_kind : uint8_t { fixed_mul, fixed_mul_x2 };
enum class product_part : uint8_t { real, imag };

// How a datapath call ended. An unrecognised product selector stops it where
// it is met: nothing after it is computed, stored or reported.
enum class datapath_status : uint8_t {
    ok,
    bad_product_selector,
    word_mismatch,  // frames of 32-bit words through a plan of 64-bit words, or the reverse
};

// Register results that their width changed (wrapped, or held at the
// register's limit where the datapath saturates): the float image keeps the
// exact value, so a frame with such an overflow has left the linear range.
// The caller owns the tally and passes it to every adder and multiplier.
// Several frames at once count in lanes, one frame a lane.
template <class Count>
struct basic_wrap_tally {
    Count adder{};
    Count multiplier{};
};
using wrap_tally = basic_wrap_tally<uint32_t>;
template <class Word>
using tally_t = basic_wrap_tally<count_t<Word>>;

inline bool has_wraps(const wrap_tally& t) { return t.adder != 0 || t.multiplier != 0; }

template <class E>
concept datapath_events = requires(E& e, adder_kind a, multiplier_kind m, product_part p, int n, uint32_t u,
                                   float f, const cmplx& c) {
    // Every call of cmplx_add / cmplx_sub, with its format.
    { e.adder_used(a, n, n) } -> std::same_as<void>;
    // Every call of fixed_mul / fixed_mul_x2, with its format.
    { e.multiplier_used(m, n, n) } -> std::same_as<void>;
    // Every cmplx_mul with a valid selector, before its product.
    { e.product_algorithm(n) } -> std::same_as<void>;
    // cmplx_mul_3's phase factor has an imaginary part of +1.0 (or NaN).
    { e.product_trap_3() } -> std::same_as<void>;
    // A part of a cmplx_mul_4 product outside [-1, 1), as stored.
    { e.product_trap_4(p, f) } -> std::same_as<void>;
    // radix4_core between its two adder stages, in every butterfly.
    { e.core_stage_done() } -> std::same_as<void>;
    // A rank begins.
    { e.rank_started(u) } -> std::same_as<void>;
    // The driver traces the butterfly with this number.
    { e.butterfly_traced(u) } -> std::same_as<void>;
    // A traced butterfly: its inputs and phase factors w1..w3, its core
    // outputs, its outputs after the products (the end of its trace).
    { e.trace_inputs(c, c, c, c, c, c, c) } -> std::same_as<void>;
    { e.trace_core(c, c, c, c) } -> std::same_as<void>;
    { e.trace_products(c, c, c, c) } -> std::same_as<void>;
    // The output address generator model gave another address than the
    // reordering used (actual index, generated address).
    { e.address_mismatch(u, u) } -> std::same_as<void>;
};

// Nobody listens: batch work, the C interface, the analysis.
struct silent_events {
    void adder_used(adder_kind, int, int) {}
    void multiplier_used(multiplier_kind, int, int) {}
    void product_algorithm(int) {}
    void product_trap_3() {}
    void product_trap_4(product_part, float) {}
    void core_stage_done() {}
    void rank_started(uint32_t) {}
    void butterfly_traced(uint32_t) {}
    // Of any register word: the silent datapath also runs 64-bit words.
    template <class C>
    void trace_inputs(const C&, const C&, const C&, const C&, const C&, const C&, const C&) {}
    template <class C>
    void trace_core(const C&, const C&, const C&, const C&) {}
    template <class C>
    void trace_products(const C&, const C&, const C&, const C&) {}
    void address_mismatch(uint32_t, uint32_t) {}
};
static_assert(datapath_events<silent_events>);

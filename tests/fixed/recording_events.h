// A listener that writes down what the datapath tells it, one line an event,
// so that a test can compare the order of events with the one worked out by
// hand.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "fixed/events.h"

// Each callback appends one string to heard when it is called, so the order of the vector is the
// order of the calls. Nothing here empties heard, so a second run with the same object adds to the
// lines of the first.
struct recording_events {
    std::vector<std::string> heard;

    // The text starts with a space and is glued to a name: (1, 15) after cmplx_add gives
    // "cmplx_add (1, 15)".
    static std::string format(int ibits, int fbits)
    {
        return " (" + std::to_string(ibits) + ", " + std::to_string(fbits) + ")";
    }
    void adder_used(adder_kind k, int ibits, int fbits)
    {
        heard.push_back((k == adder_kind::cmplx_add ? "cmplx_add" : "cmplx_sub") + format(ibits, fbits));
    }
    void multiplier_used(multiplier_kind k, int ibits, int fbits)
    {
        heard.push_back((k == multiplier_kind::fixed_mul ? "fixed_mul" : "fixed_mul_x2") + format(ibits, fbits));
    }
    void product_algorithm(int mult_alg) { heard.push_back("algorithm " + std::to_string(mult_alg)); }
    void product_trap_3() { heard.push_back("trap 3"); }
    void product_trap_4(product_part p, float v)
    {
        // NaN is spelled out here because the text std::to_string gives for it can carry a sign
        // and vary with the platform; other values get six decimals, as in "trap 4 real 1.500000".
        heard.push_back(std::string("trap 4 ") + (p == product_part::real ? "real " : "imag ") +
                        (std::isnan(v) ? "nan" : std::to_string(v)));
    }
    void core_stage_done() { heard.push_back("core stage"); }
    void rank_started(uint32_t r) { heard.push_back("rank " + std::to_string(r)); }
    void butterfly_traced(uint32_t b) { heard.push_back("butterfly " + std::to_string(b)); }
    void trace_inputs(const cmplx&, const cmplx&, const cmplx&, const cmplx&, const cmplx&, const cmplx&,
                      const cmplx&)
    {
        // The operands are dropped: only the event's place in the order is kept.
        heard.push_back("inputs");
    }
    void trace_core(const cmplx&, const cmplx&, const cmplx&, const cmplx&) { heard.push_back("core outputs"); }
    void trace_products(const cmplx&, const cmplx&, const cmplx&, const cmplx&) { heard.push_back("products"); }
    void address_mismatch(uint32_t actual, uint32_t generated)
    {
        heard.push_back("address " + std::to_string(actual) + " " + std::to_string(generated));
    }
};
static_assert(datapath_events<recording_events>);

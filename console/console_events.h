// The console program's listener: everything the datapath reports reaches the
// console here, with the console program's own state: the one-shot
// announcement flags, the pause and the output address generator, whose
// counter runs on from one reordering to the next. The console's number base
// is that of its stream, which the listener switches as the datapath asks.
#pragma once

#include <cstdint>

#include "formats/streams.h"
#include "fft/reorder.h"
#include "fixed/events.h"

struct console_events {
    out_stream* con;   // the console output
    void (*pause)();   // the shared pause
    bool announce_add = true;
    bool announce_sub = true;
    bool announce_mul = true;
    bool announce_mul_x2 = true;
    bool announce_alg = true;  // one flag for both algorithm messages
    address_generator agen{};

    void adder_used(adder_kind kind, int ibits, int fbits)
    {
        bool& flag = kind == adder_kind::cmplx_add ? announce_add : announce_sub;
        if (flag) [[unlikely]]
            announce_adder(flag, ibits, fbits);
    }
    void multiplier_used(multiplier_kind kind, int ibits, int fbits)
    {
        bool& flag = kind == multiplier_kind::fixed_mul ? announce_mul : announce_mul_x2;
        if (flag) [[unlikely]]
            announce_multiplier(flag, ibits, fbits);
    }
    void product_algorithm(int mult_alg)
    {
        if (announce_alg) [[unlikely]]
            announce_algorithm(mult_alg);
    }
    void product_trap_3();
    void product_trap_4(product_part part, float value);
    // The core switches the console to hexadecimal in every butterfly, traced
    // or not: later lines that do not switch (the count line) show it.
    void core_stage_done() { *con << hex_mode; }
    void rank_started(uint32_t rank);
    void butterfly_traced(uint32_t number);
    void trace_inputs(const cmplx& x0, const cmplx& x1, const cmplx& x2, const cmplx& x3, const cmplx& w1,
                      const cmplx& w2, const cmplx& w3);
    void trace_core(const cmplx& c0, const cmplx& c1, const cmplx& c2, const cmplx& c3);
    void trace_products(const cmplx& c0, const cmplx& c1, const cmplx& c2, const cmplx& c3);
    void address_mismatch(uint32_t actual, uint32_t generated);

    // The one-shot lines, out of line: each is written once a run.
    void announce_adder(bool& flag, int ibits, int fbits);
    void announce_multiplier(bool& flag, int ibits, int fbits);
    void announce_algorithm(int mult_alg);
};
static_assert(datapath_events<console_events>);

// As at program start: every announcement still to come, the generator of an
// n-point core at counter 0.
console_events make_console_events(out_stream& con, void (*pause)(), uint32_t n);

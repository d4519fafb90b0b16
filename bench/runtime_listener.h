// A listener behind a virtual call, in a translation unit of its own: what a
// datapath costs whose events are chosen at run time instead of compile time.
#pragma once

#include "fixed/events.h"

struct event_sink {
    virtual ~event_sink() = default;
    virtual void heard(int event) = 0;
};

// A sink that does nothing, made where the compiler of the caller cannot see it.
event_sink* make_idle_sink();

// Every event reaches the sink through one virtual call.
struct runtime_events {
    event_sink* sink;
    void adder_used(adder_kind k, int, int) { sink->heard(static_cast<int>(k)); }
    void multiplier_used(multiplier_kind k, int, int) { sink->heard(2 + static_cast<int>(k)); }
    void product_algorithm(int) { sink->heard(4); }
    void product_trap_3() { sink->heard(5); }
    void product_trap_4(product_part, float) { sink->heard(6); }
    void core_stage_done() { sink->heard(7); }
    void rank_started(uint32_t) { sink->heard(8); }
    void butterfly_traced(uint32_t) { sink->heard(9); }
    void trace_inputs(const cmplx&, const cmplx&, const cmplx&, const cmplx&, const cmplx&, const cmplx&,
                      const cmplx&)
    {
        sink->heard(10);
    }
    void trace_core(const cmplx&, const cmplx&, const cmplx&, const cmplx&) { sink->heard(11); }
    void trace_products(const cmplx&, const cmplx&, const cmplx&, const cmplx&) { sink->heard(12); }
    void address_mismatch(uint32_t, uint32_t) { sink->heard(13); }
};
static_assert(datapath_events<runtime_events>);

// The one piece of process state the arithmetic reaches: where announcements
// and traces go, the one-shot announcement flags, the pause, the output
// address generator's counter, and the record of register wraps.
//
// The console program runs on console_datapath_state(): announcements on
// standard output, pauses on standard input, a bad multiplier selector ends the
// process. Batch tools and the C API install a silent_datapath_state() for the
// duration of their work (datapath_scope), so the same arithmetic runs with no
// output and no pause.
#pragma once

#include <cstdint>

#include "driver/streams.h"

enum class wrap_site { adder, multiplier };

struct datapath_state {
    out_stream* console;      // announcements and traces; a failed stream when silent
    void (*pause)();          // the shared pause, or a function that returns at once
    bool exit_on_fatal;       // console: a bad selector ends the process with status 1
    bool announce_add;
    bool announce_sub;
    bool announce_mul;
    bool announce_mul_x2;
    bool announce_alg;
    uint32_t agen_counter;    // the 4-bit output address generator
    // Wraps: results that the register width changed. The float image keeps
    // the unwrapped value, so a frame that wrapped is outside the linear range.
    uint32_t butterfly;       // the butterfly now running, set by the driver
    uint32_t adder_wraps;
    uint32_t multiplier_wraps;
    uint64_t adder_wrap_butterflies;       // bit b: butterfly b had an adder wrap
    uint64_t multiplier_wrap_butterflies;  // bit b: butterfly b had a multiplier wrap
    bool bad_selector;        // silent: an unrecognised mult_alg was met
};

datapath_state console_datapath_state();
datapath_state silent_datapath_state();

namespace detail {
extern datapath_state console_state;
extern constinit thread_local datapath_state* current_state;
}  // namespace detail

// The state of the calling thread; the console state unless a scope is open.
// Inline: every adder and multiplier asks for it.
inline datapath_state& state()
{
    return detail::current_state ? *detail::current_state : detail::console_state;
}

// Installs `s` as the calling thread's state for the scope's lifetime.
struct datapath_scope {
    explicit datapath_scope(datapath_state& s);
    ~datapath_scope();
    datapath_scope(const datapath_scope&) = delete;
    datapath_scope& operator=(const datapath_scope&) = delete;
    datapath_state* previous;
};

[[gnu::cold]] void note_wrap(wrap_site site);
void clear_wraps(datapath_state& s);

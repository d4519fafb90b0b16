/*
 * Builds the console and silent states, switches the calling thread between them, and keeps the
 * wrap record in whichever is current. With no scope open the thread's pointer is null and state()
 * falls back to the shared console state.
 */
#include "fixed/datapath_state.h"

#include "driver/console_input.h"

namespace {

void no_pause() {}

out_stream g_silent_console{};  // no file: every write has no effect

}  // namespace

datapath_state detail::console_state = console_datapath_state();
constinit thread_local datapath_state* detail::current_state = nullptr;

datapath_state console_datapath_state()
{
    return datapath_state{&console(), &wait_key, true, true, true, true, true, true, 0, 0, 0, 0, 0, 0, false};
}

datapath_state silent_datapath_state()
{
    return datapath_state{&g_silent_console, &no_pause, false, false, false, false, false, false, 0, 0, 0, 0, 0, 0, false};
}

// Saving the previous pointer lets scopes nest; s must outlive the scope.
datapath_scope::datapath_scope(datapath_state& s) : previous(detail::current_state) { detail::current_state = &s; }
datapath_scope::~datapath_scope() { detail::current_state = previous; }

void note_wrap(wrap_site site)
{
    datapath_state& s = state();
    // Shifting a 64-bit value by 64 or more is undefined, so butterflies from 64 on are counted
    // but leave no bit.
    const uint64_t bit = s.butterfly < 64 ? uint64_t{1} << s.butterfly : 0;
    if (site == wrap_site::adder) {
        ++s.adder_wraps;
        s.adder_wrap_butterflies |= bit;
    } else {
        ++s.multiplier_wraps;
        s.multiplier_wrap_butterflies |= bit;
    }
}

void clear_wraps(datapath_state& s)
{
    s.adder_wraps = s.multiplier_wraps = 0;
    s.adder_wrap_butterflies = s.multiplier_wrap_butterflies = 0;
}

// Built without coverage instrumentation: a unit that the instrumentation
// reaches declares these bounds itself, and a declaration here would take
// their names from it.
#include "coverage_counters.h"

extern "C" {
extern uint8_t __start___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
extern uint8_t __stop___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
}

uint8_t* coverage_counters(std::size_t& bytes)
{
    uint8_t* start = __start___sancov_cntrs;
    uint8_t* stop = __stop___sancov_cntrs;
    bytes = start && stop > start ? static_cast<std::size_t>(stop - start) : 0;
    return bytes ? start : nullptr;
}

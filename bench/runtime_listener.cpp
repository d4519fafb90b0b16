/*
 * Hands out one shared, stateless sink whose handler ignores every event.
 */
#include "bench/runtime_listener.h"

namespace {

struct idle_sink final : event_sink {
    void heard(int) override {}
};

}  // namespace

event_sink* make_idle_sink()
{
    static idle_sink sink;
    return &sink;
}

// The console program's transform: every rank with the console listening, the
// trace and phase files, the count line and the reordering into natural order.
#pragma once

#include <cstdint>

#include "console/console_events.h"
#include "fixed/values.h"

// The buffers are allocated here (failure: the console's message, status 1);
// an unrecognised mult_alg ends the run with status 1 where the first product
// meets it.
void butterfly_test(console_events& ev, uint32_t n, const cmplx* phase_table, cmplx* data, int32_t trace_on,
                    int32_t start_butterfly, int32_t end_butterfly, int32_t mult_alg);

// In place, with the two working buffers allocated for the call (failure:
// status 1), checked against the console's address generator.
void reorder(console_events& ev, cmplx* data, uint32_t n);

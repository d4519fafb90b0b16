// The rank-by-rank driver of the 16-point radix-4 transform.
#pragma once

#include <cstdint>

#include "fixed/values.h"

void fetch_twiddles(const cmplx* phase_table, uint32_t l1, uint32_t l2, uint32_t l3, cmplx& w0, cmplx& w1,
                    cmplx& w2, cmplx& w3);

uint32_t rank_count(uint32_t n);          // ilog2(n) / 2
uint32_t trace_record_count(uint32_t n);  // n * ranks
uint32_t phase_record_count(uint32_t n);  // (n / 4) * ranks * 4

// Every rank and every butterfly, in place; the spectrum is left in base-4
// digit-reversed order. Each butterfly's inputs and phase factors are appended
// to the two buffers when they are given (may be null).
void run_ranks(uint32_t n, const cmplx* phase_table, cmplx* data, int trace_on, int start_butterfly,
               int end_butterfly, int mult_alg, cmplx* trace_buffer, cmplx* phase_buffer);

// The console program's transform: ranks, the trace and phase files, the count
// line and the reordering into natural order.
void butterfly_test(uint32_t n, const cmplx* phase_table, cmplx* data, int trace_on, int start_butterfly,
                    int end_butterfly, int mult_alg);

// One frame for batch work: ranks and reordering, no files and no buffers.
void transform_frame(const cmplx* phase_table, cmplx* data, int mult_alg);

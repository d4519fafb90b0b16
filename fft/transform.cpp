/*
 * Runs the radix-4 butterflies in place, rank by rank, and then brings the digit-reversed spectrum
 * into natural order. Both entry points share one rank loop: the console's gives it heap buffers
 * that collect inputs and phase factors for two files, while the batch one passes null buffers and
 * keeps its reordering storage on the stack. Rank lines and the running butterfly's number go to
 * the calling thread's datapath state, so a quiet frame needs a silent state installed first.
 */
#include "fft/transform.h"

#include "driver/streams.h"
#include "driver/writers.h"
#include "fft/butterfly.h"
#include "fft/reorder.h"
#include "fixed/datapath_state.h"
#include "fixed/blocks.h"

void fetch_twiddles(const cmplx* phase_table, uint32_t l1, uint32_t l2, uint32_t l3, cmplx& w0, cmplx& w1,
                    cmplx& w2, cmplx& w3)
{
    cmplx_copy(phase_table[0], w0);
    cmplx_copy(phase_table[l1], w1);
    cmplx_copy(phase_table[l2], w2);
    cmplx_copy(phase_table[l3], w3);
}

// One rank per base-4 digit of n: 16 gives 4 >> 1 = 2, 64 gives 6 >> 1 = 3.
uint32_t rank_count(uint32_t n) { return static_cast<uint32_t>(ilog2(static_cast<int32_t>(n))) >> 1; }
uint32_t trace_record_count(uint32_t n) { return n * rank_count(n); }
uint32_t phase_record_count(uint32_t n) { return (n / 4) * rank_count(n) * 4; }

void run_ranks(uint32_t n, const cmplx* phase_table, cmplx* data, int trace_on, int start_butterfly,
               int end_butterfly, int mult_alg, cmplx* trace_buffer, cmplx* phase_buffer)
{
    datapath_state& st = state();
    out_stream& con = *st.console;
    // At 16 points rank 0 is one group of four butterflies with s = 4 and step = 1; rank 1 is four
    // groups of one with s = 1, span = 4 and step = 4.
    uint32_t s = n / 4, groups = 1, per_group = n / 4, span = n, step = 1;
    uint32_t butterfly = 0, trace_fill = 0, phase_fill = 0;
    int traced = 0;
    const uint32_t ranks = rank_count(n);
    for (uint32_t r = 0; r < ranks; ++r) {
        con << "rank = " << r << endl;  // in whatever base the console is in
        for (uint32_t g = 0; g < groups; ++g) {
            for (uint32_t k = 0; k < per_group; ++k) {
                // The end test comes second, so equal start and end numbers trace nothing.
                if (trace_on != 0) {
                    if (butterfly == static_cast<uint32_t>(start_butterfly))
                        traced = 1;
                    if (butterfly == static_cast<uint32_t>(end_butterfly))
                        traced = 0;
                }
                const uint32_t i0 = span * g + k, i1 = i0 + s, i2 = i0 + 2 * s, i3 = i0 + 3 * s;
                // The largest table index at 16 points is 9, from k = 3 in rank 0; in rank 1 k is
                // 0 and all the factors are entry 0.
                const uint32_t l1 = k * step, l2 = 2 * k * step, l3 = 3 * k * step;
                if (trace_buffer) {
                    trace_buffer[trace_fill++] = data[i0];
                    trace_buffer[trace_fill++] = data[i1];
                    trace_buffer[trace_fill++] = data[i2];
                    trace_buffer[trace_fill++] = data[i3];
                }
                cmplx w0, w1, w2, w3;
                fetch_twiddles(phase_table, l1, l2, l3, w0, w1, w2, w3);
                if (phase_buffer) {
                    phase_buffer[phase_fill++] = w0;
                    phase_buffer[phase_fill++] = w1;
                    phase_buffer[phase_fill++] = w2;
                    phase_buffer[phase_fill++] = w3;
                }
                if (traced == 1)
                    con << dec_mode << "butterfly: " << butterfly << endl;
                // Set before the butterfly runs, because note_wrap files a wrap under this number.
                st.butterfly = butterfly;
                radix4_butterfly(data, i0, i1, i2, i3, w1, w2, w3, traced, mult_alg);
                ++butterfly;
            }
        }
        s >>= 2;
        per_group >>= 2;
        span >>= 2;
        groups <<= 2;
        step <<= 2;
    }
}

void butterfly_test(uint32_t n, const cmplx* phase_table, cmplx* data, int trace_on, int start_butterfly,
                    int end_butterfly, int mult_alg)
{
    cmplx* phase_buffer = alloc_cmplx_block(phase_record_count(n));
    if (!phase_buffer) {
        console() << "Error: Unable to allocate memory: " << "[butterfly_test()] phase_buffer" << endl;
        fatal_exit(1);
    }
    cmplx* trace_buffer = alloc_cmplx_block(trace_record_count(n));
    if (!trace_buffer) {
        console() << "Error: Unable to allocate memory: " << "[butterfly_test()] trace buffer" << endl;
        fatal_exit(1);
    }
    // Each buffer gets four records per butterfly, which the two counts match: 32 at 16 points,
    // from 8 butterflies.
    run_ranks(n, phase_table, data, trace_on, start_butterfly, end_butterfly, mult_alg, trace_buffer,
              phase_buffer);
    write_trace_file(trace_buffer, n);
    write_phase_file(phase_buffer, n);
    // The last butterfly left the console in hexadecimal: 32 is written 20.
    console() << "samples written to phase buffer = " << phase_record_count(n) << endl;
    reorder(data, n);
    free_block(trace_buffer);
    free_block(phase_buffer);
}

void transform_frame(const cmplx* phase_table, cmplx* data, int mult_alg)
{
    // The size is fixed, so data must hold 16 entries and the stack buffers below match it.
    run_ranks(16, phase_table, data, 0, 0, 0, mult_alg, nullptr, nullptr);
    uint32_t index[16];
    cmplx tmp[16];
    reorder_with(data, 16, index, tmp);
}

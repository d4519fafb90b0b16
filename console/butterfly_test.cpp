/*
 * Runs the transform in place on the caller's data. The butterfly schedule drives run_ranks, which
 * records into two scratch buffers; these go to the trace and phase files before reorder puts the
 * results in natural order. Both functions free their scratch blocks before returning.
 */
#include "console/butterfly_test.h"

#include <vector>

#include "console/blocks.h"
#include "formats/streams.h"
#include "formats/writers.h"
#include "fft/ranks.h"
#include "fft/reorder.h"
#include "fft/traced.h"

void butterfly_test(console_events& ev, uint32_t n, const cmplx* phase_table, cmplx* data, int32_t trace_on,
                    int32_t start_butterfly, int32_t end_butterfly, int32_t mult_alg)
{
    cmplx* phase_buffer = alloc_records<cmplx>(phase_record_count(n), "[butterfly_test()] phase_buffer", 1);
    cmplx* trace_buffer = alloc_records<cmplx>(trace_record_count(n), "[butterfly_test()] trace buffer", 1);
    rank_records records;
    records.trace_buffer = trace_buffer;
    records.phase_buffer = phase_buffer;
    const std::vector<butterfly_site> schedule = butterfly_schedule(n);
    const trace_window window{trace_on, start_butterfly, end_butterfly};
    // On any other status the run ends here, before either file is written or data is reordered,
    // so the buffers are not freed on this path.
    if (run_ranks(ev, schedule, phase_table, data, mult_alg, window, records) != datapath_status::ok) {
        console() << "cmplx_mul(): unrecognized multiplication algorithm" << endl;
        fatal_exit(1);
    }
    write_trace_file(trace_buffer, n);
    write_phase_file(phase_buffer, n);
    // The last butterfly left the console in hexadecimal: 32 is written 20.
    console() << "samples written to phase buffer = " << records.phase_fill << endl;
    reorder(ev, data, n);
    free_block(trace_buffer);
    free_block(phase_buffer);
}

void reorder(console_events& ev, cmplx* data, uint32_t n)
{
    uint32_t* index = alloc_records<uint32_t>(n, "[reorder()] index buffer", 1);
    cmplx* tmp = alloc_records<cmplx>(n, "[reorder()] tmp buffer", 1);
    // The generator belongs to ev, so n must be the size given to make_console_events.
    reorder_checked(ev, ev.agen, data, n, index, tmp);
    free_block(tmp);
    free_block(index);
}

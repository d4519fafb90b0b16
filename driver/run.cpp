#include "driver/run.h"

#include <cerrno>
#include <cstring>

#include "console/blocks.h"
#include "console/butterfly_test.h"
#include "console/console_events.h"
#include "console/phase_tables.h"
#include "driver/console_input.h"
#include "driver/dialogue.h"
#include "driver/input_file.h"
#include "driver/streams.h"
#include "driver/writers.h"

namespace {

constexpr int ibits = 1, fbits = 15;

// 0 when the file was written out completely and closed.
int close_output(std::FILE* f)
{
    const bool write_failed = std::ferror(f) != 0;
    const bool close_failed = std::fclose(f) != 0;
    return write_failed || close_failed ? -1 : 0;
}

}  // namespace

int fft16_run()
{
    uint32_t n = 0;
    int32_t trace_on = 0, start_butterfly = 0, end_butterfly = 0, mult_alg = 0;
    ask_tracing(n, trace_on, start_butterfly, end_butterfly, mult_alg);
    // What the datapath reports goes to the console, with the program's own
    // announcement flags, pause and address generator.
    console_events events = make_console_events(console(), &wait_key, n);

    std::FILE* input = nullptr;
    std::FILE* output = nullptr;
    open_user_files(input, output);

    cmplx* phase_table = nullptr;
    cmplx* data = nullptr;
    alloc_vectors(n, phase_table, data);
    load_input(input, data, n, fbits);
    build_phase_tables(n, phase_table, ibits, fbits);
    butterfly_test(events, n, phase_table, data, trace_on, start_butterfly, end_butterfly, mult_alg);
    write_results(n, data, output, fbits);

    free_block(phase_table);
    free_block(data);
    std::fclose(input);
    int status = close_output(output);
    if (status != 0)
        report_error("cannot write the output file: " + std::string(std::strerror(errno ? errno : EIO)));

    // A missing reference file or a console that could not be written must not
    // pass for a good run.
    if (named_file_failed())
        status = -1;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || console().error) {
        report_error("cannot write standard output");
        status = -1;
    }
    return status;
}

#include "console/run.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "console/blocks.h"
#include "console/butterfly_test.h"
#include "console/console_events.h"
#include "console/phase_tables.h"
#include "console/console_input.h"
#include "console/dialogue.h"
#include "formats/input_file.h"
#include "formats/streams.h"
#include "formats/whole_files.h"
#include "formats/writers.h"

namespace {

constexpr int ibits = 1, fbits = 15;

int run_once()
{
    uint32_t n = 0;
    int32_t trace_on = 0, start_butterfly = 0, end_butterfly = 0, mult_alg = 0;
    ask_tracing(n, trace_on, start_butterfly, end_butterfly, mult_alg);
    // What the datapath reports goes to the console, with the program's own
    // announcement flags, pause and address generator.
    console_events events = make_console_events(console(), &wait_key, n);

    std::FILE* input = nullptr;
    whole_file output;
    open_user_files(input, output);

    cmplx* phase_table = nullptr;
    cmplx* data = nullptr;
    alloc_vectors(n, phase_table, data);
    load_input(input, data, n, fbits);
    build_phase_tables(n, phase_table, ibits, fbits);
    butterfly_test(events, n, phase_table, data, trace_on, start_butterfly, end_butterfly, mult_alg);
    // The spectrum goes to a temporary beside the output file, renamed over
    // it when the run closes it (or into the file itself, where no temporary
    // can be made there).
    int error = begin_whole_file(output);
    if (error == ENOMEM)
        out_of_memory();
    write_results(n, data, output.file, fbits);

    free_block(phase_table);
    free_block(data);
    std::fclose(input);
    if (error)
        discard_whole_file(output);
    else
        error = finish_whole_file(output, 0);
    int status = 0;
    if (error) {
        report_error(std::string("cannot write the output file: ") + std::strerror(error));
        status = -1;
    }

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

}  // namespace

int fft16_run()
{
    remove_temporaries_on_interrupt();
    // Every allocation of the run that can fail (the words of the dialogue and
    // of the input file, the messages, the file names) ends in out_of_memory:
    // the new-handler calls it before any std::bad_alloc is thrown, since with
    // memory gone even the exception may not be allocated; the catch takes what
    // is thrown all the same.
    std::set_new_handler(out_of_memory);
    try {
        return run_once();
    } catch (const std::bad_alloc&) {
        out_of_memory();
    }
}

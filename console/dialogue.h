// The console dialogue that fixes the run settings and opens the user's files.
#pragma once

#include <cstdint>
#include <cstdio>

#include "formats/whole_files.h"

// N = 16 and mult_alg = 0 are fixed; trace_on and, when it is 1, the trace
// window are asked. No usable answer (end of input, not a number) is reported
// with the question it belongs to and ends the run with status -1.
void ask_tracing(uint32_t& n, int32_t& trace_on, int32_t& start_butterfly, int32_t& end_butterfly,
                 int32_t& mult_alg);

// Asks for both names, opens the input file, takes the working directory's
// lock (a second run waits there) and prepares the output file: created empty
// if it is new, an existing one not yet truncated; the spectrum replaces it
// whole at the end (whole_files.h). A name that leads to another file of the
// run is refused before anything is opened for writing. Returns only when
// both files can be used; on a failure it ends the process itself.
void open_user_files(std::FILE*& input, whole_file& output);

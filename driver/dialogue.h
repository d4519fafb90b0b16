// The console dialogue that fixes the run settings and opens the user's files.
#pragma once

#include <cstdint>
#include <cstdio>

// N = 16 and mult_alg = 0 are fixed; trace_on and, when it is 1, the trace
// window are asked. No usable answer (end of input, not a number) is reported
// with the question it belongs to and ends the run with status -1.
void ask_tracing(uint32_t& n, int32_t& trace_on, int32_t& start_butterfly, int32_t& end_butterfly,
                 int32_t& mult_alg);

// Asks for both names and opens both files; returns only when both are open.
void open_user_files(std::FILE*& input, std::FILE*& output);

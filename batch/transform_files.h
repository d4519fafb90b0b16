// The files of the transform itself, in the console program's forms: the
// ROM initialisation files of the plan's phase-factor table (with every
// set), and on request trace.dat and phase.dat. fft16 writes these for its
// one frame; a set holds them for its N, and trace.dat for every frame:
//   cos<N>15b.coe, sin<N>15b.coe  the table's cosine and sine parts, 15-bit words
//   trace.dat  every butterfly's four inputs, two lines each (re, im), frame
//              after frame: frame f's records begin at line 2 N R f + 1
//   phase.dat  every butterfly's four phase factors, one frame's worth: they
//              are the same for every frame
// Both keep a part's low 16 bits, as the console program's files do: the
// rank files hold every word whole.
#pragma once

#include <string>
#include <vector>

#include "batch/frame.h"
#include "batch/output_set.h"
#include "fft/plan.h"

// Adds the two ROM files to the set, written whole.
bool write_rom_files(output_set& set, const fft_plan& plan, std::string& error);

struct trace_writer {
    set_file* trace = nullptr;
};

// Adds trace.dat and phase.dat to the set; phase.dat is written at once.
bool open_trace_files(trace_writer& w, output_set& set, const fft_plan& plan, std::string& error);
// A frame's butterfly inputs, from its input and the words after its ranks,
// into `out` (a worker's, for its frames); `records` is room for them.
void write_trace_frame(const trace_writer& w, const fft_plan& plan, const batch_frame& f,
                       std::vector<cmplx>& records, set_text& out);

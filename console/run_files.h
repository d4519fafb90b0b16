// The files of one run: the user's input and output file and the fixed-name
// files written in the working directory. Each must be a file of its own, or
// the run would write one over another, or over its own samples.
#pragma once

#include <string>

// Every fixed-name file a run writes, in the order the run writes them.
inline constexpr const char* fixed_file_names[] = {
    "xin.dat", "inorder_trace_input.dat", "cos1615b.coe", "sin1615b.coe", "trace.dat", "phase.dat", "cxk.dat",
};

// Why the files cannot be written as named, naming both names and what
// collides: the output file is the input file, or a fixed-name file is the
// input file, the output file or another fixed-name file (by name, hard link
// or symlink). Empty when every file is its own. `input_fd` is the open input.
std::string run_file_collision(const std::string& input_name, int input_fd, const std::string& output_name);

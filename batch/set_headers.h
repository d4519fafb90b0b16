// vectors.svh (SystemVerilog) and vectors.vh (Verilog-2001): everything a
// testbench needs to load the set without reading its summary by hand: N,
// the frame and word counts, the widths and fraction bits, the packing and
// where each part sits in a word, the scaling, the configuration of the run
// and the names of the files. Every name begins with VEC_; `include a header
// inside a module, interface or package (the names are localparams).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/formats.h"
#include "batch/vector_files.h"
#include "fft/datapath.h"

struct set_description {
    std::string version;
    std::string command_line;
    uint64_t frames = 0;
    vector_layout layout{};
    bool input_widened = false;
    std::string width_reason;  // why, when widened
    set_formats formats;
    bool from_stimulus = false;
    std::string stimulus;    // its name, for a stimulus
    uint64_t seed = 0;
    double amplitude = 0;
    std::string input_file;  // as given, for frames from a file
    uint64_t frames_wrapped = 0;
    datapath_config datapath;  // the description the set was made with
};

enum class header_language { systemverilog, verilog2001 };

std::string set_header(const set_description& d, header_language language);

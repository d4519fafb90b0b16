// What the streaming core (rtl/stream/fft_stream.sv) is built with for a
// datapath: the parameters of its wrapper module, fft_stream_top, and the
// phase-factor ROM of each rank, taken from the model's own plan, so that
// the core multiplies by the very words the model does.
#pragma once

#include <string>

#include "fft/datapath.h"
#include "fft/plan.h"

struct stream_core_request {
    int input_width = 0;       // the core's input parts; 0: the datapath's input width
    std::string rom_prefix;    // rank r's ROM is rom_prefix r ".mem", as $readmemh is to find it
    std::string module = "fft_stream_top";
    std::string version;       // of the tool, for the header
    std::string command_line;  // for the header
};

// Why the streaming core cannot be built for a valid description, or "" when
// it can.
std::string stream_core_refusal(const datapath_config& config, int input_width);

// The wrapper module: fft_stream with the datapath's parameters, the ports
// of the core (see rtl/stream/fft_stream.sv), and the parameters FAULT and
// FAULT_RANK of the bench's own fault variants.
std::string stream_core_top(const fft_plan& plan, const stream_core_request& request);

// Rank r's ROM in $readmemh form: W^(j 4^r) for j = 0 .. 3 (S - 1), S =
// N / 4^(r+1), one word {re (G + 2 bits), im (G + 1 bits)} a line.
std::string stream_core_rom(const fft_plan& plan, int rank);

// The clocks from a frame's first sample taken to its first bin out, as the
// core states it on its `latency` port.
int stream_core_latency(const datapath_config& config);

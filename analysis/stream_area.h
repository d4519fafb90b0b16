// The streaming core's resources (rtl/stream/) for a datapath, estimated:
// rtl/stream/synth.py synthesises a few configurations for the iCE40 UP5K
// (yosys synth_ice40 -dsp) and writes their counts into
// analysis/stream_area.json, built into the program; the LUTs, flip-flops
// and multipliers are then each a linear function of a few sizes of the
// core's structure (per rank: the adder registers, the products' registers
// and 16 x 16 tiles, the bits of its memories), fitted to those
// configurations by least squares, and the block RAMs are counted from the
// core's memories as yosys maps them. Exact at none of them in general: the
// worst error over the calibration is stated beside each.
#pragma once

#include <cstddef>
#include <string>

#include "fft/datapath.h"

struct stream_resources {
    bool buildable = false;  // the core takes the datapath (it takes every mode but block floating point)
    int lut4 = 0;            // SB_LUT4
    int flip_flops = 0;      // SB_DFF*
    int multipliers = 0;     // SB_MAC16 (16 x 16)
    int ram = 0;             // SB_RAM40_4K
};

struct stream_area_fit {
    std::string source;                   // what made the calibration (script, tool versions)
    std::size_t configurations = 0;       // the synthesised configurations fitted
    // the worst |estimate - count| / count over them, one a resource
    double lut4_error = 0, flip_flop_error = 0, multiplier_error = 0, ram_error = 0;
};

// The estimate for a valid description; not buildable for block floating point.
stream_resources estimate_stream_resources(const datapath_config& config);
// The calibration and how well the fit meets it.
const stream_area_fit& stream_area_calibration();

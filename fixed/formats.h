// The register formats of a datapath: what the adders, the multipliers and
// the phase-factor pre-adders hold. Every integer stands for
// value * 2^fraction; a register of W bits holds -2^(W-1) .. 2^(W-1) - 1.
#pragma once

// Formats known when the datapath is described (the plan's), read at run time.
struct register_formats {
    int fraction;          // F: data fraction bits, input width - 1
    int phase_fraction;    // G: phase-factor fraction bits, phase width - 1
    int adder_bits;        // the core's two adder stages, the product's data pre-adder and post-adders
    int multiplier_bits;   // the product registers
    int phase_adder_bits;  // the 3-multiply product's phase pre-adders, wr - wi and wr + wi
};

// The console program's formats, known at compile time: Q1.15 samples and
// phase factors, 17-bit adders, 16-bit multipliers.
struct default_datapath_formats {
    static constexpr int fraction = 15;
    static constexpr int phase_fraction = 15;
    static constexpr int adder_bits = 17;
    static constexpr int multiplier_bits = 16;
    static constexpr int phase_adder_bits = 17;
};

// What follows from a datapath description, built once and then only read
// (several threads may run frames through one plan at once): the phase-factor
// table, the butterfly schedule and the reordering permutation.
#pragma once

#include <cstdint>
#include <vector>

#include "fft/datapath.h"
#include "fft/ranks.h"
#include "fixed/values.h"

struct fft_plan {
    datapath_config config;
    uint32_t points = 0;
    uint32_t ranks = 0;        // log4 N
    uint32_t butterflies = 0;  // N / 4 per rank
    std::vector<cmplx> phase_table;         // W_N^0 .. W_N^(N-1), W^0's real part corrected
    std::vector<butterfly_site> schedule;   // every butterfly in the order it runs
    std::vector<uint32_t> permutation;      // natural-order output k is position permutation[k]
};

// Builds the plan of a valid description and checks the output address
// generator model against the permutation at every position. On a fault the
// plan is left as it was.
datapath_error build_plan(const datapath_config& config, fft_plan& plan);

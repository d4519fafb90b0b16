// What follows from a datapath description, built once and then only read
// (several threads may run frames through one plan at once): the register
// formats and the shifts of the ranks, the phase-factor table, the butterfly
// schedule and the reordering permutation.
#pragma once

#include <cstdint>
#include <vector>

#include "fft/datapath.h"
#include "fft/ranks.h"
#include "fixed/multipliers.h"
#include "fixed/values.h"

// The pre-added pairs of four lanes' phase factors (phase_operand's d2, d3
// and the pre-adders' overflows), field by field as the lanes load them.
struct four_pre_added {
    float d2[4], d3[4];
    int32_t d2x[4], d3x[4];
    int32_t wraps[4];
};

struct fft_plan {
    datapath_config config;
    datapath_formats formats{};
    uint32_t points = 0;
    uint32_t ranks = 0;        // log4 N
    uint32_t butterflies = 0;  // N / 4 per rank
    int mult_alg = 0;          // the product's selector: 0 three multiplies, 1 four
    // W_N^0 .. W_N^(N-1), W^0's real part corrected, in the plan's words: in
    // phase_table when the registers fit 32-bit words (empty otherwise), and
    // in phase_table64 for every plan.
    std::vector<cmplx> phase_table;
    std::vector<cmplx64> phase_table64;
    // Every factor of phase_table with its pre-added pair made once, in the
    // plan's arithmetic and formats (phase_pre_adders): what the lanes'
    // products take. Empty without lanes.
    std::vector<phase_operand> phase_operands;
    std::vector<butterfly_site> schedule;   // every butterfly in the order it runs
    std::vector<uint32_t> permutation;      // natural-order output k is position permutation[k]
    // The butterflies of the schedule (their numbers) in the order lanes of
    // frames run them: depth first, each group of a rank followed by its
    // four quarters at the next, so that a quarter's points stay in the
    // nearest cache while its later ranks run. A butterfly reads and writes
    // only its own four points, and those of a group are written by its
    // parent group alone, so the results are those of the schedule's order.
    std::vector<uint32_t> lane_order;
    // Frames of this plan may run several at once in lanes of 32-bit words
    // (fft/frame_lanes.h): its words are 32 bits, its shifts fixed, no sum
    // or product of its registers can leave 32 bits, and W^0's imaginary
    // word is 0 (see lanes_fit).
    bool lanes = false;
    // The phase factors of one frame's butterflies in lanes of four
    // (fft/frame_single.h), in the order they are used; empty without lanes.
    std::vector<cmplx> rank_factors;
    // Their pre-added pairs, one record for each block of four cmplx there.
    std::vector<four_pre_added> rank_pre_added;
};

// Whether a plan's sums and products all stay within 32 bits when its inputs
// are within 31 bits, and W^0's imaginary word is 0: what lanes of 32-bit
// words need to compute exactly.
bool lanes_fit(const fft_plan& plan);

// True when the plan's registers are 64-bit words (cmplx64 frames).
inline bool wide_words(const fft_plan& plan) { return plan.formats.word_bits == 64; }

// Builds the plan of a valid description and checks the output address
// generator model against the permutation at every position. On a fault the
// plan is left as it was.
datapath_error build_plan(const datapath_config& config, fft_plan& plan);

// What follows from a datapath description, built once and then only read
// (several threads may run frames through one plan at once): the register
// formats and the shifts of the ranks, the phase-factor table, the butterfly
// schedule and the reordering permutation.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fft/datapath.h"
#include "fft/ranks.h"
#include "fixed/values.h"

// What the runners of frames in lanes prepare from a plan for their own
// layouts (their factors in the form and order each loads them), built with
// the plan by the runners themselves (prepare_layouts, fft/frame.cpp) and
// only kept here: the plan does not know their form.
struct prepared_layouts;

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
    std::vector<butterfly_site> schedule;   // every butterfly in the order it runs
    std::vector<uint32_t> permutation;      // natural-order output k is position permutation[k]
    // Frames of this plan may run several at once in lanes of 32-bit words
    // (fft/many_frames.h): its words are 32 bits, its shifts fixed, no sum
    // or product of its registers can leave 32 bits, and W^0's imaginary
    // word is 0 (see lanes_fit).
    bool lanes = false;
    // What the lanes' runners prepared; null without lanes. Shared by the
    // plan's copies, and only read.
    std::shared_ptr<const prepared_layouts> layouts;
};

// Whether a plan's sums and products all stay within 32 bits when its inputs
// are within 31 bits, and W^0's imaginary word is 0: what lanes of 32-bit
// words need to compute exactly.
bool lanes_fit(const fft_plan& plan);

// True when the plan's registers are 64-bit words (cmplx64 frames).
inline bool wide_words(const fft_plan& plan) { return plan.formats.word_bits == 64; }

// The runners' prepared data of a built plan (null without lanes).
std::shared_ptr<const prepared_layouts> prepare_layouts(const fft_plan& plan);

// Builds the plan of a valid description and checks the output address
// generator model against the permutation at every position. On a fault the
// plan is left as it was.
datapath_error build_plan(const datapath_config& config, fft_plan& plan);

// One frame of batch work and the silent datapath it runs through: the
// library's own frame runner, with no announcements, no pauses and no files.
// N and everything that follows from it come from the plan.
#pragma once

#include <cstdint>
#include <vector>

#include "batch/stimuli.h"
#include "fft/datapath.h"
#include "fft/frame.h"
#include "fft/plan.h"
#include "fixed/values.h"

constexpr int input_fbits = 15;

struct batch_frame {
    uint64_t index = 0;
    bool from_stimulus = false;
    stimulus_kind kind = stimulus_kind::random;  // meaningful when from_stimulus
    std::vector<cmplx> input;     // N: r, i as read; rx, ix quantised (Q1.15, not cut)
    std::vector<cmplx> spectrum;  // N, natural order, DFT / N: rx, ix Q2.15 in 17 bits
    uint32_t adder_wraps = 0;
    uint32_t multiplier_wraps = 0;
    std::vector<uint32_t> adder_wrap_butterflies;  // the butterflies whose adders wrapped, in schedule order
    std::vector<uint32_t> multiplier_wrap_butterflies;
    // With the words inside the transform: the data vector after every rank,
    // rank r at r N, in memory-address order (where the butterflies store
    // them). The last rank is the spectrum before its reordering.
    std::vector<cmplx> ranks;
};

inline bool frame_wrapped(const batch_frame& f) { return f.adder_wraps + f.multiplier_wraps != 0; }

struct batch_datapath {
    fft_plan plan;
    std::vector<wrap_tally> butterfly_wraps;  // of the frame just run
    bool keep_ranks = false;                  // fill batch_frame::ranks
};

// Builds the plan of the description; on a fault the message names the field.
datapath_error init_batch_datapath(batch_datapath& dp, const datapath_config& config, bool keep_ranks = false);
// A frame with room for the plan's N samples.
batch_frame make_batch_frame(const batch_datapath& dp);

// Quantises f.input's floats into their words (Q1.15, not cut).
void quantise_input(batch_frame& f);

// Quantises f.input's floats, transforms them into f.spectrum and records the
// frame's wraps (and its ranks, when the datapath keeps them).
void run_frame(batch_datapath& dp, batch_frame& f);

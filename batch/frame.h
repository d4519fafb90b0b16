// One frame of batch work and the silent datapath it runs through: the
// library's own frame runner, with no announcements, no pauses and no files.
#pragma once

#include <cstdint>
#include <vector>

#include "batch/stimuli.h"
#include "fft/datapath.h"
#include "fft/frame.h"
#include "fft/plan.h"
#include "fixed/values.h"

constexpr int frame_points = static_cast<int>(default_points);
constexpr int input_fbits = 15;

struct batch_frame {
    uint64_t index;
    bool from_stimulus;
    stimulus_kind kind;             // meaningful when from_stimulus
    cmplx input[frame_points];      // r, i as read; rx, ix quantised (Q1.15, not cut)
    cmplx spectrum[frame_points];   // natural order, DFT / 16: rx, ix Q2.15 in 17 bits
    uint32_t adder_wraps;
    uint32_t multiplier_wraps;
    uint64_t adder_wrap_butterflies;       // bit b: butterfly b (rank b / 4) wrapped
    uint64_t multiplier_wrap_butterflies;
};

// A sample as it enters the datapath: the float as read, its quantised
// image (Q1.15, +1.0 held as 1 - 2^-15, nothing cut).
inline cmplx quantised_sample(float re, float im)
{
    return cmplx{re, im, to_fixed_input(re, input_fbits), to_fixed_input(im, input_fbits)};
}

inline bool frame_wrapped(const batch_frame& f) { return f.adder_wraps + f.multiplier_wraps != 0; }

struct batch_datapath {
    fft_plan plan;                           // of frame_points points
    std::vector<wrap_tally> butterfly_wraps;  // of the frame just run
};

void init_batch_datapath(batch_datapath& dp);

// Quantises f.input's floats, transforms them into f.spectrum and records the
// frame's wraps.
void run_frame(batch_datapath& dp, batch_frame& f);

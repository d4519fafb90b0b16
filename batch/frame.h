// One frame of batch work and the silent datapath it runs through: the
// library's own frame runner, with no announcements, no pauses and no files.
// N and everything that follows from it come from the plan.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "batch/stimuli.h"
#include "fft/datapath.h"
#include "fft/frame.h"
#include "fft/plan.h"
#include "fixed/values.h"

// The console program's input format, Q1.15, and that of every default set.
constexpr int input_fbits = 15;

struct batch_frame {
    uint64_t index = 0;
    bool from_stimulus = false;
    stimulus_kind kind = stimulus_kind::random;  // meaningful when from_stimulus
    std::vector<cmplx> input;     // N: r, i as read; rx, ix quantised (Q1.F, F = input_bits - 1; not cut)
    std::vector<cmplx> spectrum;  // N, in the datapath's order; by default natural, DFT / N, Q2.15 in 17 bits
    uint32_t adder_wraps = 0;
    uint32_t multiplier_wraps = 0;
    std::vector<uint32_t> adder_wrap_butterflies;  // the butterflies whose adders wrapped, in schedule order
    std::vector<uint32_t> multiplier_wrap_butterflies;
    // The frame's total shift (output * 2^exponent / 2^F is the DFT) and each
    // rank's: fixed by the datapath but under block floating point.
    int32_t exponent = 0;
    std::array<int8_t, max_ranks> shifts{};
    // With the words inside the transform: the data vector after every rank,
    // rank r at r N, in memory-address order (where the butterflies store
    // them). The last rank is the spectrum before its reordering.
    std::vector<cmplx> ranks;
};

// A sample as it enters the datapath: the float as read, its quantised
// image (Q1.F, F the datapath's input fraction bits, 15 by default; +1.0
// held as 1 - 2^-F, nothing cut).
template <class Word = int32_t>
inline basic_cmplx<Word> quantised_sample(float re, float im, int fraction = input_fbits)
{
    return basic_cmplx<Word>{re, im, to_fixed_input_as<Word>(re, fraction), to_fixed_input_as<Word>(im, fraction)};
}

inline bool frame_wrapped(const batch_frame& f) { return f.adder_wraps + f.multiplier_wraps != 0; }

struct batch_datapath {
    fft_plan plan;
    std::vector<wrap_tally> butterfly_wraps;  // of the frame just run
    bool keep_ranks = false;                  // fill batch_frame::ranks
};

// Builds the plan of the description; on a fault the message names the field.
// A vector set holds 32-bit words: a datapath whose registers are wider is
// refused, naming the register.
datapath_error init_batch_datapath(batch_datapath& dp, const datapath_config& config, bool keep_ranks = false);
// A frame with room for the plan's N samples.
batch_frame make_batch_frame(const batch_datapath& dp);

// Quantises f.input's floats into their words with `fraction` bits (Q1.F,
// not cut).
void quantise_input(batch_frame& f, int fraction);

// Quantises f.input's floats to the datapath's input format, transforms them
// into f.spectrum and records the frame's overflows and exponent (and its
// ranks, when the datapath keeps them).
void run_frame(batch_datapath& dp, batch_frame& f);

// What run_frames keeps between calls: the frames laid end to end for the
// lanes, and their outcomes.
struct frames_room {
    std::vector<cmplx> data;
    std::vector<frame_outcome> outcomes;
};

// The same as run_frame for `count` frames whose inputs are already
// quantised, several frames at once in the many-frames lanes
// (transform_frames): the frames are gathered end to end, transformed and
// scattered back. A frame that wrapped runs again through run_frame, which
// names its butterflies; a datapath that keeps the ranks runs every frame
// there.
void run_frames(batch_datapath& dp, batch_frame* frames, std::size_t count, frames_room& room);

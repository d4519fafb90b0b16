// The batch run of fft-vectors: frames from a file or a stimulus through the
// silent datapath, the vector set, the accuracy figures and the report page.
// The front end parses options into a batch_options record and calls
// run_batch; everything the run does lives here.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/aggregate.h"
#include "batch/formats.h"
#include "batch/stimuli.h"
#include "batch/vector_files.h"
#include "fft/datapath.h"
#include "fft/plan.h"

// Exit statuses of the tool; an interrupted run ends with 128 + the signal.
constexpr int batch_ok = 0, batch_failed = 1, batch_usage = 2, batch_wrapped = 3;

// Frames held in memory by the caller (the Python module's arrays): `count`
// frames of the description's N samples, frame f's parts at re + f N and im + f N,
// read as a file's numbers would be, with the same rules for their values.
struct frame_array {
    const float* re = nullptr;
    const float* im = nullptr;
    uint64_t count = 0;
};

struct batch_options {
    std::string version;
    std::vector<std::string> arguments;  // argv, the program name first (for the headers and summary)
    datapath_config datapath;            // N and the rest of the description
    std::string input_path;              // frames from this file, or from the stimulus
    // Frames from memory instead of the file: input_path then only names
    // them (in the set's files and the messages) and is not opened.
    const frame_array* frames_in_memory = nullptr;
    bool from_stimulus = false;
    stimulus_kind kind = stimulus_kind::random;
    uint64_t frames = 16;
    uint64_t seed = 1;
    double amplitude = 1.0;
    std::string out_dir;
    set_formats formats;                 // with trace and ranks: the files from inside the transform
    word_packing packing = word_packing::re_im;
    int input_bits = 0;  // 0: Q1.15's 16 bits, widened to what a stimulus needs
    bool fail_on_wrap = false;
    bool quiet = false;
    unsigned threads = 0;  // the workers that run the frames; 0: every core
    std::string report_path;  // empty: no report page
    bool report_frame_given = false;
    uint64_t report_frame = 0;
    bool sweep = false;
    uint64_t sweep_frames = 10000;
    bool no_accuracy = false;
    bool sync = false;  // the commit durable: files and folders fsync'd before and after the swap
    // Write the set even when its estimated size is past the free space of
    // the disk it goes to.
    bool force_size = false;
    // Set by the front end's signal handler; the run stops at its next check.
    const volatile std::sig_atomic_t* interrupted = nullptr;
    // Null: messages go to standard error, after the tool's name. Else each
    // is appended here, without it (a front end that raises them).
    std::vector<std::string>* messages = nullptr;
};

// What a set's accuracy figures are in and measured against, for a datapath
// other than the default (whose figures say nothing of it).
void describe_accuracy(accuracy_batch& accuracy, const fft_plan& plan);

// Runs the batch and returns the exit status; messages go to standard error
// or to o.messages.
int run_batch(const batch_options& o);

// summary.json: what a vector set holds and how it was made, and the figures
// of the whole batch (wraps, accuracy). The records of single frames are in
// frames.jsonl, so the summary stays small whatever the frame count.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "batch/frame.h"
#include "batch/output_set.h"
#include "batch/stimuli.h"
#include "batch/vector_files.h"
#include "fft/plan.h"

struct run_description {
    std::string version;
    std::vector<std::string> arguments;  // argv, the program name first
    std::string command_line;            // the same, as one shell line
    bool from_stimulus = false;
    stimulus_kind kind = stimulus_kind::random;
    uint64_t seed = 0;
    double amplitude = 1.0;
    std::string input_path;
    bool fail_on_wrap = false;
    bool input_widened = false;           // the input words are wider than asked for the stimulus
    std::string input_width_reason;       // why the input words have their width
    std::vector<std::string> formats;     // as --formats names them
    std::vector<std::string> files;       // every file of the set but summary.json (a report page too)
    bool trace = false;                   // trace.dat and phase.dat are in the set
    bool ranks = false;                   // the rank files and output_reversed are in the set
    // Further top-level members from other figures of the run.
    std::vector<std::pair<std::string, nlohmann::ordered_json>> sections;
};

struct wrap_totals {
    uint64_t frames_wrapped = 0;
    uint64_t frames_with_adder_wraps = 0;
    uint64_t frames_with_multiplier_wraps = 0;
    uint64_t adder_wraps = 0;
    uint64_t multiplier_wraps = 0;
    std::vector<uint64_t> adder_frames;       // per butterfly: frames in which its adders wrapped
    std::vector<uint64_t> multiplier_frames;
};

struct summary_writer {
    vector_layout layout{};
    std::vector<uint32_t> butterfly_rank;  // per butterfly in schedule order
    set_file* file = nullptr;
    uint64_t frames = 0;
    uint64_t frames_of_kind[7] = {};
    wrap_totals wraps;
};

// The butterflies and their ranks come from the plan.
bool open_summary(summary_writer& s, output_set& set, const vector_layout& layout, const fft_plan& plan,
                  std::string& error);
void add_summary_frame(summary_writer& s, const batch_frame& f);
// Writes summary.json.
void finish_summary(summary_writer& s, const run_description& run);

// The "files" an earlier summary.json lists: the files of its set. Empty when
// the file is missing or is not a summary of this tool.
std::vector<std::string> files_listed_in_summary(const std::string& path);

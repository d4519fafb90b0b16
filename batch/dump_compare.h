// Where an RTL simulation went wrong: its dumps against a vector set, word
// for word. The dumps are the core's output (the bins in natural order, the
// layout of output.hex), and on request its frame memory after every rank
// and its spectrum before the reordering (the layout of the set's rank
// files). Every dump is read frame by frame beside the others, so the first
// difference is the earliest in simulation time: the first frame that
// differs anywhere, and in it the first rank that differs.
#pragma once

#include <cstdint>
#include <string>

#include "batch/word_stream.h"

// What to compare: the set, and the dumps there are (an empty name: none).
struct compare_request {
    std::string set_dir;
    std::string output, output_im;      // the bins; _im for the split packing
    std::string rank_prefix;            // PREFIX<r>.hex (split: PREFIX<r>_re.hex, _im.hex) or PREFIX<r>.csv
    std::string reversed, reversed_im;  // the spectrum before the reordering
    uint64_t frames = 0;                // compare only the first frames; 0: every frame of the set
};

// The exit statuses of the comparison.
constexpr int compare_match = 0, compare_mismatch = 1, compare_unusable = 2;

struct compare_result {
    int status = compare_unusable;
    std::string report;  // what was compared and what differs, for standard output
    std::string error;   // why nothing could be compared (status 2), for standard error
};

compare_result compare_dumps(const compare_request& r);

// A word of a report: as the set's layout writes it, its two parts, and their
// values (part / 2^fraction, the set's own fraction bits).
std::string word_shown(const word_parts& w, word_packing packing, int bits, int fraction);

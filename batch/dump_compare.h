// Where an RTL simulation went wrong: its dumps against a vector set, word
// for word. The dumps are the core's output (the bins in natural order, the
// layout of output.hex, and under block floating point each frame's
// exponent, the layout of exponents.hex), and on request its frame memory
// after every rank and its spectrum before the reordering (the layout of the
// set's rank files), and each frame's overflow flag (against the "wrapped"
// of the set's frames.jsonl). Every dump is read frame by frame beside the others, so
// the first difference is the earliest in simulation time: the first frame
// that differs anywhere, and in it the first rank that differs.
//
// This is the one comparison of the project: fft-compare and the Python
// module (dumps, and results in memory) call it. Words are compared whole,
// never cut to the set's width, and the lengths are part of the comparison:
// a dump with more or fewer words than the frames compared differs, and a
// set whose files hold more or fewer frames than its summary says is
// damaged (nothing compared).
#pragma once

#include <cstdint>
#include <string>

#include "batch/word_stream.h"

// A result in memory in place of a dump's file: `words` words, the parts of
// word k at re[k] and im[k] (im null for the exponents), and the name the
// report gives it.
struct memory_dump {
    bool given = false;
    const int64_t* re = nullptr;
    const int64_t* im = nullptr;
    uint64_t words = 0;
    std::string name;
};

// What to compare: the set, and the dumps there are (an empty name: none).
struct compare_request {
    std::string set_dir;
    std::string output, output_im;      // the bins; _im for the split packing
    std::string rank_prefix;            // PREFIX<r>.hex (split: PREFIX<r>_re.hex, _im.hex) or PREFIX<r>.csv
    std::string reversed, reversed_im;  // the spectrum before the reordering
    std::string exponents;              // each frame's exponent, of a set of block floating point
    bool no_exponents = false;          // the output's words alone, though the set holds exponents
    std::string wraps;                  // each frame's overflow flag: 1 when a register wrapped (or saturated)
    memory_dump output_memory, exponents_memory, wraps_memory;  // the result in memory, in place of those dumps
    uint64_t first_frame = 0;  // the dumps begin at this frame of the set
    uint64_t frames = 0;       // the frames the dumps hold from there; 0: every frame of the set from there
};

// The exit statuses of the comparison.
constexpr int compare_match = 0, compare_mismatch = 1, compare_unusable = 2;

// The first difference in simulation time (for callers that take it apart).
struct compare_difference {
    bool found = false;
    std::string stage;  // "rank 1", "before the reordering", "output", "exponents", "wraps"
    uint64_t frame = 0;
    uint32_t place = 0;  // the position or bin; 0 for the exponents
    word_parts dump, expected;
};

struct compare_result {
    int status = compare_unusable;
    std::string report;  // what was compared and what differs, for standard output
    std::string error;   // why nothing could be compared (status 2), for standard error
    compare_difference first;
    uint64_t differing_words = 0;   // over every dump
    uint64_t differing_frames = 0;  // frames with a difference in any dump
};

compare_result compare_dumps(const compare_request& r);

// A word of a report: as the set's layout writes it, its two parts, and their
// values (part / 2^fraction, the set's own fraction bits).
std::string word_shown(const word_parts& w, word_packing packing, int bits, int fraction);

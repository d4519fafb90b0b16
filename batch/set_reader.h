// A vector set as a reader finds it: its summary.json says N, the frame
// count, the packing and widths, and which files it holds. Sets of earlier
// releases (fft16-vectors, 16 points, no rank files) read the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/vector_files.h"
#include "batch/word_stream.h"

struct vector_set {
    std::string dir;
    std::string tool, version;
    uint32_t points = 0;
    uint32_t ranks = 0;
    uint64_t frames = 0;
    word_packing packing = word_packing::re_im;
    // Of the spectrum and the rank words; a summary that names none is of a
    // set of the default datapath, whose adders hold 17 bits.
    int part_bits = 17;
    int input_part_bits = default_input_bits;
    int fraction_bits = 15;            // of those words: part = value * 2^fraction_bits (the datapath's, if described)
    std::vector<std::string> formats, files;
    // With the words inside the transform: the files of each rank (one, or
    // re and im), and of the spectrum before its reordering.
    std::vector<std::vector<std::string>> rank_files;
    std::vector<std::string> reversed_files;
    // Under block floating point: the file of each frame's exponent.
    std::vector<std::string> exponents_files;
};

// Reads DIR/summary.json; false with a message that says what is missing.
bool read_vector_set(const std::string& dir, vector_set& s, std::string& error);
// The same, every file of the set checked against its manifest first (a
// changed file, summary.json too, is named as damaged); `note` says how the
// files were checked: "manifest: 14 files whole", or that an earlier
// release's set has none.
bool check_vector_set(const std::string& dir, vector_set& s, std::string& note, std::string& error);

// The set's spectrum words, from output.hex (or the split pair), else from
// vectors.bin, else from vectors.csv. `source` names the file(s).
bool open_set_spectrum(const vector_set& s, word_stream& w, std::string& source, std::string& error);
// The set's input words: from input.hex (or the split pair), else from vectors.bin.
bool open_set_input(const vector_set& s, word_stream& w, std::string& source, std::string& error);
// Each frame's wrapped flag, from the records of frames.jsonl.
bool open_set_wraps(const vector_set& s, word_stream& w, std::string& source, std::string& error);
// Each frame's exponent (block floating point), one word a frame.
bool open_set_exponents(const vector_set& s, word_stream& w, std::string& source, std::string& error);
// The words after rank r, and before the reordering.
bool open_set_rank(const vector_set& s, uint32_t rank, word_stream& w, std::string& source, std::string& error);
bool open_set_reversed(const vector_set& s, word_stream& w, std::string& source, std::string& error);

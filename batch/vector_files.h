// The vector files HDL testbenches load: input.hex and output.hex in the
// $readmemh format, one complex sample a line, and vectors.csv with every
// image of every sample.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch/frame.h"
#include "batch/output_set.h"

// How a complex sample becomes hex words: {re, im} or {im, re} in one word
// (the first named in the high bits), or re and im in separate files.
enum class word_packing { re_im, im_re, split };

const char* packing_name(word_packing p);
bool parse_packing(std::string_view name, word_packing& p);

constexpr int output_part_bits = 17;  // the spectrum: Q2.15 as the 17-bit adders hold it

struct vector_layout {
    word_packing packing;
    int input_part_bits;  // 16 (Q1.15) or 17 (the adders' input width)
};

// The words of one part: `bits` low bits of v, two's complement.
inline uint64_t part_word(int32_t v, int bits) { return static_cast<uint32_t>(v) & ((uint32_t{1} << bits) - 1); }
int word_bits(const vector_layout& l, int part_bits);  // bits of one line's word
// Quantised input parts of the frame that the input words cut (beyond their width).
int input_parts_cut(const vector_layout& l, const batch_frame& f);
int hex_digits(int bits);

struct vector_writers {
    vector_layout layout;
    std::vector<set_file*> input_hex;   // one, or re then im when split
    std::vector<set_file*> output_hex;
    set_file* csv = nullptr;
    uint64_t frames = 0;
};

// Adds the files to the set and writes their headers; `version` and
// `command_line` go into every hex header.
bool open_vector_writers(vector_writers& w, output_set& set, const vector_layout& layout,
                         const std::string& version, const std::string& command_line, std::string& error);
void write_vector_frame(vector_writers& w, const batch_frame& f);
// Fills in the word counts of the headers.
void finish_vector_writers(vector_writers& w);

std::vector<std::string> vector_file_names(const vector_layout& layout);

// Reading a vector set back: the words of its hex files (any packing) or of
// vectors.bin, in the layout its summary.json gives, and the words of an RTL
// dump in the layout of output.hex. For benches that check an RTL result
// against a set (the Python module's compare) and for tools over sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/vector_files.h"

// How the words of one hex file hold the parts.
enum class hex_form {
    re_im,     // {re, im}, re in the high bits
    im_re,     // {im, re}
    one_part,  // one part a word (the split files)
};

// The words of a $readmemh file: one hexadecimal word a line, of two parts
// of `part_bits` bits each (one for one_part), two's complement; blank lines
// and `//` comments are skipped, `_` inside a word is ignored, and an `@`
// address line is taken only where it is the next word's. Parts go to `a`
// (the real parts, or the only one) and `b`. False with a message naming the
// file and the line.
bool read_hex_words(const std::string& path, int part_bits, hex_form form, std::vector<int32_t>& a,
                    std::vector<int32_t>& b, std::string& error);

struct set_words {
    uint32_t points = 0;
    uint64_t frames = 0;
    vector_layout layout{};
    int output_bits = 0;
    std::string from;  // "hex" or "bin": which files the words were read from
    // frames * points words each: frame f, sample or bin k at f N + k.
    std::vector<int32_t> input_re, input_im, output_re, output_im;
};

// The summary's layout, then the words of the hex files (vectors.bin when the
// set has none), each file's count checked against the summary. False with
// a message naming the file.
bool read_set_words(const std::string& dir, set_words& w, std::string& error);

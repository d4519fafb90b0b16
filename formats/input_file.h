// The input sample file: decimal numbers separated by white space, real then
// imaginary part of each sample. A number is an optional sign, digits with an
// optional decimal point, and an optional exponent (e or E, an optional sign,
// digits); nothing else is taken for a number.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fixed/values.h"

enum class number_status { ok, end_of_file, not_a_number, out_of_range };

// A sample value the quantiser takes: finite, and of a magnitude that 15
// fraction bits leave inside the 32-bit register (below 65536).
inline bool sample_in_range(float v) { return std::isfinite(v) && std::fabs(v) < 65536.0f; }

// One number of the grammar, rounded to the nearest single-precision value.
// Magnitudes of 65536 or more cannot be quantised with 15 fraction bits and
// are out_of_range.
number_status parse_number(std::string_view text, float& value);

// Reads the next white-space separated number; `text` receives what was read.
number_status read_number(std::FILE* f, float& value, std::string& text);

// Why value `index` (0-based: 2 * sample + part) could not be used, in words.
std::string describe_bad_number(number_status status, uint64_t index, const std::string& text);

// Reads and checks all 2n numbers before anything is written, then quantises
// them into data, writing "xin.dat" and "inorder_trace_input.dat". A bad
// input file is reported and ends the run with status -1, with no file
// created.
void load_input(std::FILE* input, cmplx* data, uint32_t n, int fbits);

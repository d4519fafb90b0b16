// The vector files HDL testbenches load: input.hex and output.hex in the
// $readmemh format, one complex sample a line, and vectors.csv with every
// image of every sample; on request the words inside the transform, in the
// layout of an RTL bench's per-rank dumps: rank<r>.hex, the data vector
// after rank r in memory-address order, and output_reversed.hex, the
// spectrum before its reordering. Either kind may be left out of a set.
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

// Input parts are Q1.15 words; wider words hold samples beyond full scale
// (up to the 32 bits a quantised sample can need).
constexpr int default_input_bits = 16, max_input_bits = 32;

struct vector_layout {
    word_packing packing;
    int input_part_bits;  // the datapath's input_bits to max_input_bits
    uint32_t points;      // N: words a frame
    uint32_t ranks;       // log4 N
    // What the words stand for, from the datapath (layout_of); the defaults
    // are those of the console program's datapath.
    int output_part_bits = 17;  // the spectrum and the rank words: the adders' register width
    int fraction_bits = 15;     // of every word: part = value * 2^fraction_bits
    int input_bits = 16;        // the datapath's samples, Q1.(input_bits - 1)
    int phase_fraction_bits = 15;  // of the phase factors: the ROM words' width
    int exponent = -1;          // the spectrum is the transform / 2^exponent; -1: log2 N, every stage halved
    bool per_frame_exponent = false;  // block floating point: each frame's exponent in exponents.hex
    bool inverse = false;             // the inverse transform, sum_k x_k W^(-nk)
    bool digit_reversed = false;      // bins in the order the butterflies leave them
    // The datapath differs from the console program's in more than N: the
    // set carries its description (datapath.toml, the headers' VEC_DP_
    // group, summary.json's "datapath"). A set of the default datapath has
    // none of them, and its files are those of every earlier release.
    bool described = false;
    // Overflows saturate: the wrap counts of the set count saturations.
    bool saturating = false;
};

// The layout of a set of the plan's datapath: its N, widths, scaling, direction and order.
vector_layout layout_of(const fft_plan& plan, word_packing packing, int input_part_bits);

// The texts of a layout, each the console program's words for its default:
// "Q1.15" (or "Q1.15 sign-extended to 17 bits"), "Q2.15", "DFT / 16",
// "natural order".
std::string input_format(const vector_layout& l, int part_bits);
std::string output_format(const vector_layout& l);
std::string spectrum_value(const vector_layout& l);
std::string bin_order(const vector_layout& l);

// The word of one part: the `bits` low bits of v, two's complement. A value
// that does not fit is never written (see first_unfit_part), so nothing is cut.
inline uint64_t part_word(int32_t v, int bits)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(v)) & ((uint64_t{1} << bits) - 1);
}
int word_bits(const vector_layout& l, int part_bits);  // bits of one line's word
constexpr int hex_digits(int bits) { return (bits + 3) / 4; }
// The fewest two's complement bits that hold v.
int bits_needed(int32_t v);
int bits_needed_wide(int64_t v);
// The first quantised input part of the frame that its word cannot hold
// (2 n + 1 for the imaginary part of sample n), or -1.
int first_unfit_part(const vector_layout& l, const batch_frame& f);

// What the hex headers say beside the layout.
struct vector_header {
    std::string version;
    std::string command_line;
    std::string width_note;  // why the input words are wider than Q1.15; empty when they are not
};

// Which of the files a set holds.
struct vector_contents {
    bool hex = true;     // input and output words
    bool csv = true;     // vectors.csv
    bool ranks = false;  // the words after every rank and before the reordering
};

struct vector_writers {
    vector_layout layout{};
    std::vector<set_file*> input_hex;   // one, or re then im when split
    std::vector<set_file*> output_hex;
    std::vector<std::vector<set_file*>> rank_hex;  // per rank, one or two
    std::vector<set_file*> reversed_hex;
    set_file* exponents = nullptr;  // exponents.hex, under block floating point
    set_file* csv = nullptr;
    uint64_t frames = 0;
};

// Adds the chosen files to the set and writes their headers.
bool open_vector_writers(vector_writers& w, output_set& set, const vector_layout& layout, const vector_header& head,
                         const vector_contents& contents, std::string& error);
// One frame's lines of every file, into `out` (a worker's, for its frames).
void write_vector_frame(const vector_writers& w, const batch_frame& f, set_text& out);
// Fills in the word counts of the headers.
void finish_vector_writers(vector_writers& w, uint64_t frames);

constexpr const char* csv_file = "vectors.csv";
// Under block floating point: each frame's exponent, one word a line.
constexpr const char* exponents_file = "exponents.hex";
constexpr int exponent_bits = 8;  // unsigned
// input.hex and output.hex, or input_re.hex, input_im.hex, output_re.hex and output_im.hex.
std::vector<std::string> hex_file_names(const vector_layout& layout);
// The files of one rank's words (rank0.hex, or rank0_re.hex and rank0_im.hex
// when split), and of the spectrum before its reordering (output_reversed.hex).
std::vector<std::string> rank_file_names(const vector_layout& layout, uint32_t rank);
std::vector<std::string> reversed_file_names(const vector_layout& layout);
// Every rank file of the layout's N, then the reversed spectrum's.
std::vector<std::string> inside_file_names(const vector_layout& layout);

// Words of a vector set or of an RTL dump, one complex word after another,
// whatever holds them: $readmemh text (a set's hex files, $writememh output
// of a simulator, $fwrite("%h") lines), the same words as CSV rows, or the
// records of vectors.bin. The readers stream: a set of a million frames is
// never held in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "batch/vector_files.h"

// One word: its two parts, or unknown when the dump held x or z digits.
struct word_parts {
    int32_t re = 0;
    int32_t im = 0;
    bool unknown = false;
};

enum class word_read {
    word,  // a word (possibly unknown)
    end,   // no more words
    bad,   // the file cannot be read, or holds something that is no word of the layout
};

enum class word_source_kind {
    hex,        // one file of packed words ({re, im} or {im, re})
    hex_split,  // re and im in files of their own
    csv,        // rows with the two parts (re, im columns) or the packed word
    bin,        // the output half of vectors.bin's records
};

// One open text file and where the reader is in it.
struct text_input {
    std::string path;
    std::FILE* file = nullptr;
    uint64_t line = 0;  // of the token just read
    std::string text;   // the rest of the current line
    std::size_t at = 0;
    bool in_block_comment = false;
};

struct word_stream {
    word_source_kind kind = word_source_kind::hex;
    word_packing packing = word_packing::re_im;
    int part_bits = 0;  // set when the stream opens
    text_input main, im;  // im: the imaginary parts' file when split
    uint64_t words = 0;   // words read so far
    // csv: which column holds what (-1: none)
    bool csv_started = false;
    int csv_re = -1, csv_im = -1, csv_word = -1, csv_frame = -1, csv_place = -1;
    std::string csv_place_name;
    uint32_t points = 0;  // for the frame and place columns, and for bin records
    // bin
    uint64_t record_bytes = 0, output_offset = 0;
    std::string binary;  // one record
    std::size_t binary_at = 0;
};

// Opens a source; false with a message naming the file. `points` is N,
// `part_bits` the width of a part in the words.
bool open_hex_words(word_stream& s, const std::string& path, word_packing packing, int part_bits, uint32_t points,
                    std::string& error);
bool open_split_words(word_stream& s, const std::string& re_path, const std::string& im_path, int part_bits,
                      uint32_t points, std::string& error);
bool open_csv_words(word_stream& s, const std::string& path, word_packing packing, int part_bits, uint32_t points,
                    std::string& error);
// vectors.bin of a set of N points whose input parts are `input_part_bits`.
bool open_binary_words(word_stream& s, const std::string& path, uint32_t points, std::string& error);
// A dump: CSV when its name ends in .csv or its first word line holds a
// comma, else hex text; with im_path, re and im in two hex files.
bool open_dump_words(word_stream& s, const std::string& path, const std::string& im_path, word_packing packing,
                     int part_bits, uint32_t points, std::string& error);
void close_words(word_stream& s);

// The next word; on `bad`, message says where and what.
word_read next_word(word_stream& s, word_parts& w, std::string& message);

// A word as the set's layout writes it: the packed hex word, or the two
// parts' words for the split packing.
std::string word_text(const word_parts& w, word_packing packing, int part_bits);

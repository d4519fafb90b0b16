// Words of a vector set or of an RTL dump, one complex word after another,
// whatever holds them: $readmemh text (a set's hex files, $writememh output
// of a simulator, $fwrite("%h") lines), the same words as CSV rows, the
// records of vectors.bin, or a result in memory (arrays from Python). The
// readers stream: a set of a million frames is never held in memory. A
// stream of scalars (each frame's exponent) reads the same way, each word's
// value in `re`.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "batch/vector_files.h"

// One word: its two parts, or unknown when the dump held x or z digits.
// The parts are as wide as a result in memory may be: a word that does not
// fit the set's parts is kept whole, so it differs, never cut to match.
struct word_parts {
    int64_t re = 0;
    int64_t im = 0;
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
    bin,        // the input or output half of vectors.bin's records
    memory,     // arrays of parts
    scalar,     // hex words or CSV rows of one unsigned value each
    records,    // frames.jsonl: each frame's "wrapped" as 0 or 1
};

// One open text file and where the reader is in it.
struct text_input {
    std::string path;
    std::FILE* file = nullptr;
    uint64_t line = 0;  // of the token just read
    std::string text;   // the rest of the current line
    std::size_t at = 0;
    std::size_t most = 1 << 16;  // characters a line may hold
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
    std::string csv_scalar_name;  // scalars: the header's name of their column
    bool scalar_csv = false;      // scalars: CSV rows, not hex words
    uint32_t points = 0;  // for the frame and place columns, and for bin records
    // bin
    uint64_t record_bytes = 0, half_offset = 0;
    std::string binary;  // one record
    std::size_t binary_at = 0;
    // memory (im null for scalars)
    const int64_t *memory_re = nullptr, *memory_im = nullptr;
    uint64_t memory_words = 0;
};

// Opens a source; false with a message naming the file. `points` is N,
// `part_bits` the width of a part in the words.
bool open_hex_words(word_stream& s, const std::string& path, word_packing packing, int part_bits, uint32_t points,
                    std::string& error);
bool open_split_words(word_stream& s, const std::string& re_path, const std::string& im_path, int part_bits,
                      uint32_t points, std::string& error);
bool open_csv_words(word_stream& s, const std::string& path, word_packing packing, int part_bits, uint32_t points,
                    std::string& error);
// The bins of vectors.bin of a set of N points, or its input samples.
bool open_binary_words(word_stream& s, const std::string& path, uint32_t points, bool input, std::string& error);
// `words` words in memory, re[k] and im[k] (im null: scalars).
void open_memory_words(word_stream& s, const int64_t* re, const int64_t* im, uint64_t words);
// Each frame's wrapped flag (1 when a register of the frame wrapped, or
// saturated), from the records of frames.jsonl.
bool open_record_flags(word_stream& s, const std::string& path, std::string& error);
// One unsigned value of `bits` bits a word: hex text, or CSV rows of the value
// alone or with a header naming its column (`column`, or word or value).
bool open_scalar_words(word_stream& s, const std::string& path, int bits, const std::string& column,
                       std::string& error);
// A dump: CSV when its name ends in .csv or its first word line holds a
// comma, else hex text; with im_path, re and im in two hex files.
bool open_dump_words(word_stream& s, const std::string& path, const std::string& im_path, word_packing packing,
                     int part_bits, uint32_t points, std::string& error);
void close_words(word_stream& s);

// The next word; on `bad`, message says where and what.
word_read next_word(word_stream& s, word_parts& w, std::string& message);

// Whether both parts fit two's complement parts of `bits` bits.
bool word_fits(const word_parts& w, int bits);
// A word as the set's layout writes it: the packed hex word, or the two
// parts' words for the split packing; a word that does not fit the parts
// says so.
std::string word_text(const word_parts& w, word_packing packing, int part_bits);
